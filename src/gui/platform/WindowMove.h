// Moving a borderless window by its background, as both windows do.
#pragma once

#include <gtkmm/window.h>

namespace quendrix {

// Hands the move to the window manager from the press that started it, for any button; the
// window follows the pointer until the button is released.
void beginMove(Gtk::Window& window, const GdkEventButton& press);

}  // namespace quendrix
