// A panel: a container with a window of its own, so that it lies over the pictures and
// buttons of its parent, and what it holds is placed at fixed positions.
#pragma once

#include <gtkmm/fixed.h>

namespace quendrix {

// Puts a control on a panel or a window's client area at a fixed place and size, shown.
inline void place(Gtk::Fixed& parent, Gtk::Widget& widget, int x, int y, int width, int height)
{
    parent.put(widget, x, y);
    widget.set_size_request(width, height);
    widget.show();
}

class TPanel : public Gtk::Fixed {
public:
    TPanel() { set_has_window(true); }
};

}  // namespace quendrix
