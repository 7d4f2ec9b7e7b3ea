// The embedded browser: a WebKitGTK view behind the few operations the windows use.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

class NavigationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No page engine: its text, for the user, names the package that brings one.
class EngineMissing : public NavigationError {
public:
    using NavigationError::NavigationError;
};

// Runs the browser commands that a bare view lacks for a key event.
class IInPlaceActiveObject {
public:
    virtual ~IInPlaceActiveObject() = default;
    virtual void TranslateAccelerator(const GdkEvent& event) = 0;
};

// What the keyboard forwarding needs of the browser.
class IBrowserControl {
public:
    virtual ~IBrowserControl() = default;
    // Takes an event meant for the browser: delivers it and returns true. Any other event
    // is left alone and gives false.
    virtual bool IsDialogMessage(GdkEvent* event) = 0;
    virtual bool Busy() const = 0;
    // The accelerator object, once the view is realized and has a page; empty before.
    virtual std::shared_ptr<IInPlaceActiveObject> Application() = 0;
};

struct WebKitLibrary;
class FindBar;

// The view and WebKit itself are made on first need, so that a program that has not shown a
// page yet holds neither, nor their processes.
class WebBrowser : public IBrowserControl {
public:
    WebBrowser();
    ~WebBrowser() override;
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // The widget to place in a window; the view, once made, fills it.
    Gtk::Widget& widget() { return m_holder; }
    // The view, made at the first call; null when WebKit cannot be loaded.
    WebKitWebView* view();
    // Whether the view has been made.
    bool hasView() const { return m_view != nullptr; }

    // Starts loading WebKit in the background, once; true when it has loaded, and the view
    // no longer waits for it.
    static bool PreloadEngine();
    // Makes the view now and starts its web process on an empty document that enters no
    // history, so that the first page waits for neither. Does nothing once a view exists.
    void Prewarm();

    // Shows a text to the user; Navigate() tells through it, once, that pages run without
    // their sandbox.
    void setNoticeHandler(std::function<void(const std::string&)> notice)
    {
        m_notice = std::move(notice);
    }

    // Starts loading the URL; throws NavigationError when the view refuses it, EngineMissing
    // when there is no view to load it.
    void Navigate(const std::string& url);

    // Runs the window's shortcut for the page (find, print) of a key press; false for any
    // other key, and before there is a view.
    bool runShortcut(const GdkEventKey& key);
    // The find bar under the view, once the view is made.
    FindBar* findBar() { return m_findBar.get(); }

    bool IsDialogMessage(GdkEvent* event) override;
    bool Busy() const override;
    std::shared_ptr<IInPlaceActiveObject> Application() override;

private:
    bool isForView(const GdkEvent& event) const;

    Gtk::Box m_holder{Gtk::ORIENTATION_VERTICAL};
    // The view's own window: WebKit adds the view's place inside its parent window to the
    // caret's once more when it tells an input method where the caret is, which would put
    // the candidates that far from the text; here the view lies at (0, 0).
    Gtk::EventBox m_page;
    const WebKitLibrary* m_webkit = nullptr;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<FindBar> m_findBar;
    std::function<void(const std::string&)> m_notice;
};

}  // namespace quendrix
