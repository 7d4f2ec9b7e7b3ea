// The look the skin needs from the toolkit's own widgets: small type, edit fields without a
// frame on white, a bare check box.
#pragma once

#include <gtkmm/window.h>

namespace quendrix {

void useSkinStyle(Gtk::Window& window);

}  // namespace quendrix
