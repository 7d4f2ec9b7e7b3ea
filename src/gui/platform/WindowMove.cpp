// Moving a borderless window by its background.
#include "platform/WindowMove.h"

namespace quendrix {

void beginMove(Gtk::Window& window, const GdkEventButton& press)
{
    window.begin_move_drag(static_cast<int>(press.button), static_cast<int>(press.x_root),
                           static_cast<int>(press.y_root), press.time);
}

}  // namespace quendrix
