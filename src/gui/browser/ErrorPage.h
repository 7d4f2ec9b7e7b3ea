// The page the browser shows instead of one that could not be loaded: in Chinese, in the
// skin's colours, with the address, the reason and a button that loads the address again.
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
}  // namespace loadFailure

// The reason for an HTTP status of 400 or above.
std::string httpFailureReason(int status);

// The whole document; address and reason are shown as text, never as markup.
std::string errorPageHtml(const std::string& address, const std::string& reason);

}  // namespace quendrix
