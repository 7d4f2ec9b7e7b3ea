// The browser control: the page view of the information window and its frame's keys.
#include "browser/WebBrowser.h"

#include <algorithm>

#include "browser/FindBar.h"
#include "browser/PageEvents.h"
#include "browser/PageShortcuts.h"
#include "browser/PagePolicy.h"
#include "browser/PageZoom.h"
#include "browser/WebContext.h"
#include "browser/WebKitLibrary.h"
#include "browser/WebSandbox.h"
#include "platform/VirtualKeys.h"

namespace quendrix {

namespace {

class BrowserAccelerator : public IInPlaceActiveObject {
public:
    BrowserAccelerator(const WebKitLibrary& webkit, WebKitWebView* view)
        : m_webkit(webkit), m_view(static_cast<WebKitWebView*>(g_object_ref(view)))
    {
    }
    ~BrowserAccelerator() override { g_object_unref(m_view); }
    BrowserAccelerator(const BrowserAccelerator&) = delete;
    BrowserAccelerator& operator=(const BrowserAccelerator&) = delete;

    void TranslateAccelerator(const GdkEvent& event) override
    {
        // Editing keys, Tab and the clipboard the view has handled already when it got
        // the event, and the zoom keys the window before the forwarding; only what a browser
        // frame adds is run here. The window's hook keeps letters and digits, and every key
        // while a page loads, from coming this far, so Ctrl+R and Escape stay the page's.
        if (event.type != GDK_KEY_PRESS || virtualKeyOf(event.key) != kVkF5)
            return;
        if ((event.key.state & GDK_CONTROL_MASK) != 0)
            m_webkit.web_view_reload_bypass_cache(m_view);
        else
            m_webkit.web_view_reload(m_view);
    }

private:
    const WebKitLibrary& m_webkit;
    WebKitWebView* m_view;
};

}  // namespace

WebBrowser::WebBrowser()
{
    m_page.set_visible_window(true);
    m_holder.pack_start(m_page, Gtk::PACK_EXPAND_WIDGET);
    m_page.show();
}

WebBrowser::~WebBrowser()
{
    m_findBar.reset();
    if (m_view != nullptr)
        g_object_unref(m_view);
}

WebKitWebView* WebBrowser::view()
{
    if (m_view != nullptr)
        return m_view;
    m_webkit = WebKitLibrary::get();
    if (m_webkit == nullptr)
        return nullptr;
    m_view = reinterpret_cast<WebKitWebView*>(
        m_webkit->web_view_new_with_context(sharedWebContext(*m_webkit)));
    PagePolicy::apply(*m_webkit, m_view);
    // The service's pages are plain documents: drawn without GL, neither this process nor
    // the web process sets up a GL context (some 35 MB each with a software renderer).
    m_webkit->settings_set_hardware_acceleration_policy(m_webkit->web_view_get_settings(m_view),
                                                        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Our own reference keeps the view alive as long as this object, whichever container
    // holds it.
    g_object_ref_sink(m_view);
    watchPage(*m_webkit, m_view);
    PageZoom::follow(*m_webkit, m_view);
    Gtk::Widget* widget = Glib::wrap(GTK_WIDGET(m_view));
    m_page.add(*widget);
    widget->show();
    // Under the page, hidden until asked for: the page gives up the bar's height then.
    m_findBar = std::make_unique<FindBar>(*m_webkit, m_view);
    m_holder.pack_end(*m_findBar, Gtk::PACK_SHRINK);
    return m_view;
}

bool WebBrowser::PreloadEngine()
{
    WebKitLibrary::preload();
    return WebKitLibrary::preloaded();
}

void WebBrowser::Prewarm()
{
    if (m_view != nullptr || view() == nullptr)
        return;
    // Loaded as data, the document leaves no entry to go back to.
    m_webkit->web_view_load_html(m_view, "", "about:blank");
}

void WebBrowser::Navigate(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr)
        throw NavigationError("无法打开网址: " + url);
    g_uri_unref(uri);
    if (view() == nullptr)
        throw EngineMissing("无法加载网页组件 WebKitGTK,请安装 " + WebKitLibrary::packages() +
                            " 后重试!");
    if (const auto notice = WebSandbox::takeNotice(); notice && m_notice)
        m_notice(*notice);
    m_webkit->web_view_load_uri(m_view, url.c_str());
}

bool WebBrowser::runShortcut(const GdkEventKey& key)
{
    return m_view != nullptr && PageShortcuts::run(*m_webkit, m_view, key);
}

bool WebBrowser::Busy() const
{
    return m_view != nullptr && m_webkit->web_view_is_loading(m_view);
}

bool WebBrowser::isForView(const GdkEvent& event) const
{
    if (m_view == nullptr)
        return false;
    GtkWidget* widget = GTK_WIDGET(m_view);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (!gtk_widget_get_realized(widget) || own == nullptr || event.any.window == nullptr)
        return false;
    if (event.type == GDK_KEY_PRESS || event.type == GDK_KEY_RELEASE) {
        // Key events arrive on the toplevel; they are the view's while it holds the focus.
        return gdk_window_get_toplevel(event.any.window) == gdk_window_get_toplevel(own) &&
               gtk_widget_has_focus(widget);
    }
    for (GdkWindow* window = event.any.window; window != nullptr;
         window = gdk_window_get_parent(window)) {
        if (window == own)
            return true;
    }
    return false;
}

bool WebBrowser::IsDialogMessage(GdkEvent* event)
{
    if (!isForView(*event))
        return false;
    gtk_main_do_event(event);
    return true;
}

std::shared_ptr<IInPlaceActiveObject> WebBrowser::Application()
{
    if (m_view == nullptr || !gtk_widget_get_realized(GTK_WIDGET(m_view)) ||
        m_webkit->web_view_get_uri(m_view) == nullptr)
        return nullptr;
    return std::make_shared<BrowserAccelerator>(*m_webkit, m_view);
}

}  // namespace quendrix
