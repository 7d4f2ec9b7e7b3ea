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

class WebBrowser : public IBrowserControl {
public:
    WebBrowser();
    ~WebBrowser() override;
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // The widget to place in a window.
    Gtk::Widget& widget() { return *m_widget; }
    WebKitWebView* view() const { return m_view; }

    // Starts loading the URL; throws NavigationError when the view refuses it.
    void Navigate(const std::string& url);

    bool IsDialogMessage(GdkEvent* event) override;
    bool Busy() const override;
    std::shared_ptr<IInPlaceActiveObject> Application() override;

private:
    bool isForView(const GdkEvent& event) const;

    WebKitWebView* m_view = nullptr;
    Gtk::Widget* m_widget = nullptr;
};

}  // namespace quendrix
