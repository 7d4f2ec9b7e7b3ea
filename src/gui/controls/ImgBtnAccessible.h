// The accessible object of the picture button: the press action and the checked state that
// screen readers and AT-SPI clients use.
#pragma once

#include <glib-object.h>

namespace quendrix {

// The GObject type of the picture button's accessible, registered at the first call.
GType imgBtnAccessibleType();

}  // namespace quendrix
