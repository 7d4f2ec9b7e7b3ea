#include "platform/WebBrowser.h"

#include <webkit2/webkit2.h>

namespace quendrix {

WebBrowser::WebBrowser()
{
    m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The window owns the widget through gtkmm; we keep our own reference as well so the
    // view outlives any container it is removed from.
    g_object_ref_sink(m_view);
    m_widget = Glib::wrap(GTK_WIDGET(m_view));
}

WebBrowser::~WebBrowser()
{
    g_object_unref(m_view);
}

void WebBrowser::Navigate(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr)
        throw NavigationError("无法打开网址: " + url);
    g_uri_unref(uri);
    webkit_web_view_load_uri(m_view, url.c_str());
}

bool WebBrowser::Busy() const
{
    return webkit_web_view_is_loading(m_view);
}

}  // namespace quendrix
