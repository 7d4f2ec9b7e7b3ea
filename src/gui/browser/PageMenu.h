// The page's right-click menu: what a reader needs, in Chinese, and nothing that leaves the
// page's rules (no inspector, no new window).
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

class PageMenu {
public:
    // Replaces the engine's menu of the view with the client's own: 后退, 前进, 刷新; 复制 and
    // 全选 (剪切 and 粘贴 in a field); on a link 复制链接地址, 在浏览器中打开链接, 链接另存为…;
    // on a picture 图片另存为…; then 打印… and 查找….
    static void watch(const WebKitLibrary& webkit, WebKitWebView* view);
};

}  // namespace quendrix
