// The error page's text and markup.
#include "browser/ErrorPage.h"

#include "protocol/HtmlText.h"

namespace quendrix {

namespace {

// The information window's navy and teal, from the skin's background and selected button.
constexpr char kStyle[] = R"css(
*{box-sizing:border-box;margin:0;padding:0}
html,body{height:100%;background:#e3e9f1;color:#0a1f3d}
body{font:14px/1.7 "Noto Sans CJK SC","Noto Sans SC","WenQuanYi Micro Hei",sans-serif;
 display:flex;align-items:center;justify-content:center}
.card{width:560px;background:#fff;border:1px solid #aebdcf;border-radius:4px;overflow:hidden}
.head{padding:10px 18px;background:linear-gradient(90deg,#06152b,#0e3a5f);color:#fff;
 font-size:16px;font-weight:bold;border-bottom:3px solid #15a2a6}
.body{padding:14px 18px 18px}
.reason{font-size:15px;margin-bottom:8px}
.address{font-size:12px;color:#5a6b80;word-break:break-all;margin-bottom:14px}
.retry{display:inline-block;padding:4px 26px;border-radius:3px;color:#fff;font-weight:bold;
 background:linear-gradient(#23b8b8,#11798f);text-decoration:none}
.retry:hover{background:#11798f}
.auto{font-size:12px;color:#11798f;margin-top:10px}
)css";

}  // namespace

// 404 and 410 give "not found", 401 and 403 give "no permission", and 500 or above gives "try
// later". Anything else, e.g. 400 or 429, gives "refused". Each reason ends with its code, e.g.
// "（错误代码 429）".
std::string httpFailureReason(int status)
{
    const std::string code = "（错误代码 " + std::to_string(status) + "）";
    if (status == 404 || status == 410)
        return "您访问的页面不存在或已被删除。" + code;
    if (status == 401 || status == 403)
        return "您没有权限访问该页面。" + code;
    if (status >= 500)
        return "服务器暂时无法处理请求，请稍后再试。" + code;
    return "服务器拒绝了该请求。" + code;
}

// For example, 10 gives "自动重试：10 秒后重新连接，网络恢复时立即重试。".
std::string autoRetryText(int seconds)
{
    return "自动重试：" + std::to_string(seconds) + " 秒后重新连接，网络恢复时立即重试。";
}

// With retryIn of 0 or below, the auto-retry paragraph is left out entirely. The reason, address,
// retry and auto elements carry ids.
std::string errorPageHtml(const std::string& address, const std::string& reason, int retryIn)
{
    const std::string automatic =
        retryIn > 0 ? "<p class=\"auto\" id=\"auto\">" + autoRetryText(retryIn) + "</p>" : "";
    // One escaped copy serves twice: as the shown address and as the retry link's href. Escaping
    // keeps a quote in the address from ending the attribute.
    const std::string href = htmlEscape(address);
    // A link rather than a script: the button works with scripts off, and loads the
    // address afresh instead of this document.
    return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<title>无法打开页面</title><style>" +
           std::string(kStyle) +
           "</style></head><body><div class=\"card\"><div class=\"head\">无法打开页面</div>"
           "<div class=\"body\"><p class=\"reason\" id=\"reason\">" +
           htmlEscape(reason) + "</p><p class=\"address\">网址：<span id=\"address\">" + href +
           "</span></p><a class=\"retry\" id=\"retry\" role=\"button\" href=\"" + href +
           "\">重试</a>" + automatic + "</div></div></body></html>";
}

}  // namespace quendrix
