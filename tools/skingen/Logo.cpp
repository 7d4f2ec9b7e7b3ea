// The product mark: a rounded teal square holding a "Q".
#include "Logo.h"

#include <algorithm>
#include <cmath>

namespace quendrix::skingen {

using namespace palette;

void drawLogo(const Painter& p, double x, double y, double size)
{
    const auto& cr = p.cr();
    const double r = size * 0.26;
    p.roundedRect(x, y, size, size, r);
    p.fillLinear(x, y, x + size, y + size, teal400, hex(0x1a6fb0));
    // One pixel at window sizes; icons larger than the title's mark keep its proportion.
    const double rim = std::max(1.0, size / 44);
    p.roundedRect(x + rim / 2, y + rim / 2, size - rim, size - rim, r);
    p.stroke(white.withAlpha(0.25), rim);
    const double cx = x + size / 2;
    const double cy = y + size / 2 - size * 0.02;
    const double ring = size * 0.25;
    cr->arc(cx, cy, ring, 0, 2 * M_PI);
    p.stroke(white, size * 0.11);
    cr->move_to(cx + ring * 0.35, cy + ring * 0.35);
    cr->line_to(cx + ring * 1.2, cy + ring * 1.2);
    p.stroke(white, size * 0.11);
}

}  // namespace quendrix::skingen
