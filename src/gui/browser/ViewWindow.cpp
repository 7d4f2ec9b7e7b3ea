// Finding a view's window; the desktop's handler for an address.
#include "browser/ViewWindow.h"

#include <gtk/gtk.h>

namespace quendrix {

Gtk::Window* windowOf(WebKitWebView* view)
{
    // The topmost ancestor is only a window while the view is placed in one; otherwise it is a
    // bare container or the view itself, which this check turns into nullptr.
    GtkWidget* top = gtk_widget_get_toplevel(reinterpret_cast<GtkWidget*>(view));
    return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? Glib::wrap(GTK_WINDOW(top))
                                                             : nullptr;
}

void openOutside(WebKitWebView* view, const std::string& address)
{
    Gtk::Window* window = windowOf(view);
    GError* error = nullptr;
    // A view in no window passes a null parent; the current event's time lets the opened program
    // take the focus.
    if (!gtk_show_uri_on_window(window != nullptr ? window->gobj() : nullptr, address.c_str(),
                                gtk_get_current_event_time(), &error)) {
        g_warning("no program of the desktop took %s: %s", address.c_str(), error->message);
        g_error_free(error);
    }
}

}  // namespace quendrix
