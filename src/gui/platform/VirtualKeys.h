// Windows virtual-key codes for GDK key events: the codes the browser's key handling is
// defined in.
#pragma once

#include <gdk/gdk.h>

namespace quendrix {

// The code of a key value, 0 for keys that have none.
int virtualKeyFromKeyval(guint keyval);

// The code of a key event's physical key as the first keyboard group lays it out, so that
// letter keys keep their codes under any layout (a Cyrillic layout, an input method).
int virtualKeyOf(const GdkEventKey& event);

}  // namespace quendrix
