// The embedded browser: a WebKitGTK view behind the few operations the windows use.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

class NavigationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebBrowser {
public:
    WebBrowser();
    ~WebBrowser();
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // The widget to place in a window; owned by this object.
    Gtk::Widget& widget() { return *m_widget; }
    WebKitWebView* view() const { return m_view; }

    // Starts loading the URL; throws NavigationError when the view refuses it.
    void Navigate(const std::string& url);
    // True while a page loads.
    bool Busy() const;

private:
    WebKitWebView* m_view = nullptr;
    Gtk::Widget* m_widget = nullptr;
};

}  // namespace quendrix
