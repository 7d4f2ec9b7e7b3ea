// A window of the client for a page of the service's site that asked for a new window.
#pragma once

#include <gtkmm.h>

#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;
class FindBar;

// Decorated, titled after its page, with back, forward and reload; it closes on its own and
// frees itself then. Its view shares the session (cookies, cache, web process) of the view
// that asked for it.
class PageWindow : public Gtk::Window {
public:
    // A new window for a page that `related` asks to open; the returned view is the one WebKit
    // loads the page into. The window shows once the page is ready to be shown.
    static WebKitWebView* open(const WebKitLibrary& webkit, WebKitWebView* related);
    // Closes every page window: they end with the program.
    static void closeAll();
    // How many are open.
    static std::size_t count();

    ~PageWindow() override;

    WebKitWebView* view() const { return m_view; }
    FindBar& findBar() { return *m_findBar; }

protected:
    bool on_delete_event(GdkEventAny* event) override;
    // The window's own keys first (browser/PageShortcuts), then the page's.
    bool on_key_press_event(GdkEventKey* event) override;

private:
    PageWindow(const WebKitLibrary& webkit, WebKitWebView* related);
    void updateTitle();
    void updateButtons();
    void closeWindow();
    void dispose();

    const WebKitLibrary& m_webkit;
    WebKitWebView* m_view;
    Gtk::Box m_box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box m_bar{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button m_back{"后退"};
    Gtk::Button m_forward{"前进"};
    Gtk::Button m_reload{"刷新"};
    // The view's own window, as in the information window: input method candidates at the
    // caret (browser/WebBrowser).
    Gtk::EventBox m_page;
    std::unique_ptr<FindBar> m_findBar;
};

}  // namespace quendrix
