// The product mark, shared by the login and information windows and the application icon.
#pragma once

#include "Painter.h"

namespace quendrix::skingen {

// A rounded teal square holding a "Q", `size` pixels wide with its top left at (x, y).
void drawLogo(const Painter& p, double x, double y, double size);

}  // namespace quendrix::skingen
