// The page the browser shows instead of one that could not be loaded: in Chinese, in the
// skin's colours, with the address, the reason, a button that loads the address again and,
// for a failure that may pass, when it tries again by itself.
#pragma once

#include <string>

namespace quendrix {

// The reasons a user can act on, in plain words.
namespace loadFailure {
inline constexpr char kRefused[] = "无法连接到服务器，服务可能暂时停止或网络已断开。";
inline constexpr char kTimedOut[] = "服务器长时间没有响应，连接已超时。";
inline constexpr char kNoHost[] = "找不到服务器的地址，请检查网络连接。";
inline constexpr char kCertificate[] =
    "服务器的安全证书无效或不受信任。为保护您的账号和信息，已停止访问该页面。";
inline constexpr char kNetwork[] = "网络连接出现问题，页面未能加载。";
inline constexpr char kStopped[] = "页面意外停止运行，重新加载后又再次停止。";
}  // namespace loadFailure

// The reason for an HTTP status of 400 or above.
std::string httpFailureReason(int status);

// The line that tells when the page tries again by itself.
std::string autoRetryText(int seconds);

// The whole document; address and reason are shown as text, never as markup. With retryIn
// above 0 it says that it retries by itself in that many seconds.
std::string errorPageHtml(const std::string& address, const std::string& reason,
                          int retryIn = 0);

}  // namespace quendrix
