// The window a page's view sits in, and handing an address from it to the desktop.
#pragma once

#include <gtkmm/window.h>

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

// The top-level window of the view; nullptr while the view is in none.
Gtk::Window* windowOf(WebKitWebView* view);

// Hands the address to the desktop's program for it (its browser, its mail composer), over
// the view's window; a desktop that has none is logged, the page stays as it is.
void openOutside(WebKitWebView* view, const std::string& address);

}  // namespace quendrix
