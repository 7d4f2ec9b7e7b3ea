// Printing the page shown, and keeping it as a PDF, through the desktop's print dialog.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

class PagePrint {
public:
    // Opens the print dialog, modal to the view's window, and prints the page as chosen there;
    // 预览 prints to a temporary PDF and opens it in the desktop's preview program. The
    // settings chosen last are offered again for the rest of the session.
    static void run(const WebKitLibrary& webkit, WebKitWebView* view);

    // Prints with these settings and no dialog; done gets the error, empty once the job is
    // through.
    static void print(const WebKitLibrary& webkit, WebKitWebView* view,
                      const Glib::RefPtr<Gtk::PrintSettings>& settings,
                      const Glib::RefPtr<Gtk::PageSetup>& pageSetup,
                      std::function<void(const std::string&)> done = {});
};

}  // namespace quendrix
