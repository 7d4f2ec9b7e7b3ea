// Putting the busy pointer on every shown window and taking it off again.
#include "controls/BusyCursor.h"

#include <gtkmm/window.h>

namespace quendrix {

BusyCursor::BusyCursor()
{
    for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
        auto window = toplevel->get_window();
        if (!toplevel->get_visible() || !window)
            continue;
        auto busy = Gdk::Cursor::create(window->get_display(), Gdk::WATCH);
        cover(window, busy);
    }
    // The call that follows blocks the loop, so the server must see the change now.
    if (auto display = Gdk::Display::get_default())
        display->flush();
}

BusyCursor::~BusyCursor()
{
    for (auto& [window, cursor] : m_saved) {
        if (gdk_window_is_destroyed(window->gobj()))
            continue;
        if (cursor)
            window->set_cursor(cursor);
        else
            window->set_cursor();
    }
    if (auto display = Gdk::Display::get_default())
        display->flush();
}

// Child windows with a pointer of their own (the buttons' hand) would show it over the
// busy one, so every window of the tree gets the busy pointer.
void BusyCursor::cover(const Glib::RefPtr<Gdk::Window>& window,
                       const Glib::RefPtr<Gdk::Cursor>& busy)
{
    m_saved.emplace_back(window, window->get_cursor());
    window->set_cursor(busy);
    for (const auto& child : window->get_children())
        cover(child, busy);
}

}  // namespace quendrix
