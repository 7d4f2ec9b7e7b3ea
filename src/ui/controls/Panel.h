// A panel: a container with a window of its own, so that it lies over the pictures and
// buttons of its parent, and what it holds is placed at fixed positions.
#pragma once

#include <gtkmm/fixed.h>

namespace quendrix {

class TPanel : public Gtk::Fixed {
public:
    TPanel() { set_has_window(true); }
};

}  // namespace quendrix
