// The application icon: the login window's mark on a clear square.
#include "AppIcon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Logo.h"
#include "Painter.h"

namespace quendrix::skingen {

namespace {

// The edge left clear around the mark, as icon themes leave it: a sixteenth of the side,
// whole pixels so that small sizes stay sharp.
double margin(int size)
{
    return std::max(1.0, std::round(size / 16.0));
}

// The nominal size of the scalable icon; desktops scale it freely.
constexpr int scalableSize = 128;

}  // namespace

void drawAppIcon(const std::filesystem::path& dir)
{
    for (int size : appIconSizes) {
        Painter p(size, size, true);
        drawLogo(p, margin(size), margin(size), size - 2 * margin(size));
        p.writePng(dir / ("icon-" + std::to_string(size) + ".png"));
    }
    Painter p(dir / "icon.svg", scalableSize, scalableSize);
    drawLogo(p, margin(scalableSize), margin(scalableSize),
             scalableSize - 2 * margin(scalableSize));
    p.finish();
}

}  // namespace quendrix::skingen
