// Building the page's context menu from the client's own actions.
#include "browser/PageMenu.h"

#include <functional>
#include <memory>
#include <string>

#include "browser/FindBar.h"
#include "browser/PagePolicy.h"
#include "browser/PagePrint.h"
#include "browser/SameSite.h"
#include "browser/ViewWindow.h"
#include "browser/WebKitLibrary.h"
#include "protocol/ck.h"

namespace quendrix {

namespace {

using ViewRef = std::shared_ptr<WebKitWebView>;

struct Menu {
    const WebKitLibrary& webkit;
    WebKitContextMenu* menu;
    ViewRef view;

    // An item that runs the command, greyed out when it cannot.
    void add(const char* name, const char* label, bool enabled, std::function<void()> command)
    {
        GSimpleAction* action = g_simple_action_new(name, nullptr);
        g_simple_action_set_enabled(action, enabled);
        g_signal_connect_data(
            action, "activate",
            G_CALLBACK(
                +[](GSimpleAction*, GVariant*, std::function<void()>* command) { (*command)(); }),
            new std::function<void()>(std::move(command)),
            [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
            GConnectFlags(0));
        webkit.context_menu_append(
            menu, webkit.context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr));
        g_object_unref(action);
    }

    void separator() { webkit.context_menu_append(menu, webkit.context_menu_item_new_separator()); }

    void editing(const char* name, const char* label, bool enabled, const char* command)
    {
        add(name, label, enabled, [webkit = &webkit, view = view, command] {
            webkit->web_view_execute_editing_command(view.get(), command);
        });
    }
};

bool isWebAddress(const char* address)
{
    return address != nullptr &&
           (g_str_has_prefix(address, "http://") || g_str_has_prefix(address, "https://"));
}

// What the client itself fetches to disk comes from the service's site, as every page it
// shows does; another site's file is the desktop browser's to fetch.
bool isOwnSite(const char* address)
{
    return isWebAddress(address) && sameSite(address, weburl);
}

// After the menu has closed and its item's handler returned: a dialog opened from there
// would run its loop inside the menu's activation.
void later(ViewRef view, std::function<void(WebKitWebView*)> command)
{
    Glib::signal_idle().connect_once([view, command] { command(view.get()); });
}

gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* contextMenu, GdkEvent*,
                       WebKitHitTestResult* hit, gpointer data)
{
    const WebKitLibrary& webkit = *static_cast<const WebKitLibrary*>(data);
    webkit.context_menu_remove_all(contextMenu);
    Menu menu{webkit, contextMenu,
              ViewRef(static_cast<WebKitWebView*>(g_object_ref(view)), g_object_unref)};
    const guint context = webkit.hit_test_result_get_context(hit);
    const ViewRef& page = menu.view;

    menu.add("back", "后退", webkit.web_view_can_go_back(view),
             [&webkit, page] { webkit.web_view_go_back(page.get()); });
    menu.add("forward", "前进", webkit.web_view_can_go_forward(view),
             [&webkit, page] { webkit.web_view_go_forward(page.get()); });
    menu.add("reload", "刷新", true, [&webkit, page] { webkit.web_view_reload(page.get()); });
    menu.separator();

    const bool editable = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) != 0;
    const bool selection = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) != 0;
    if (editable)
        menu.editing("cut", "剪切", selection, WEBKIT_EDITING_COMMAND_CUT);
    menu.editing("copy", "复制", selection, WEBKIT_EDITING_COMMAND_COPY);
    if (editable)
        menu.editing("paste", "粘贴", true, WEBKIT_EDITING_COMMAND_PASTE);
    menu.editing("select-all", "全选", true, WEBKIT_EDITING_COMMAND_SELECT_ALL);

    const char* link = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) != 0
                           ? webkit.hit_test_result_get_link_uri(hit)
                           : nullptr;
    const char* image = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE) != 0
                            ? webkit.hit_test_result_get_image_uri(hit)
                            : nullptr;
    if (link != nullptr || isWebAddress(image))
        menu.separator();
    if (link != nullptr) {
        const std::string address = link;
        menu.add("copy-link", "复制链接地址", true, [address] {
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), address.c_str(), -1);
        });
        // Asked of the rules as a link the user opens in a new window: what no window may
        // open is greyed out. The rest goes to the desktop's browser or handler, the service's
        // own pages too: the user named the browser, and a click already shows them here.
        const bool allowed = PagePolicy::decide(address, PagePolicy::Opening::NewWindow, true) !=
                             PagePolicy::Outcome::Refuse;
        menu.add("open-link", "在浏览器中打开链接", allowed, [page, address] {
            later(page, [address](WebKitWebView* view) { openOutside(view, address); });
        });
        menu.add("save-link", "链接另存为…", isOwnSite(link), [&webkit, page, address] {
            later(page, [&webkit, address](WebKitWebView* view) {
                g_object_unref(webkit.web_view_download_uri(view, address.c_str()));
            });
        });
    }
    if (isWebAddress(image)) {
        const std::string address = image;
        menu.add("save-image", "图片另存为…", isOwnSite(image), [&webkit, page, address] {
            later(page, [&webkit, address](WebKitWebView* view) {
                g_object_unref(webkit.web_view_download_uri(view, address.c_str()));
            });
        });
    }

    menu.separator();
    menu.add("print", "打印…", true, [&webkit, page] {
        later(page, [&webkit](WebKitWebView* view) { PagePrint::run(webkit, view); });
    });
    menu.add("find", "查找…", FindBar::of(view) != nullptr, [page] {
        later(page, [](WebKitWebView* view) {
            if (FindBar* bar = FindBar::of(view))
                bar->open();
        });
    });
    return FALSE;
}

}  // namespace

void PageMenu::watch(const WebKitLibrary& webkit, WebKitWebView* view)
{
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu),
                     const_cast<WebKitLibrary*>(&webkit));
}

}  // namespace quendrix
