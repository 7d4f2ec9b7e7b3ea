// The icons of the ten channel buttons.
#pragma once

#include "Color.h"
#include "Painter.h"

namespace quendrix::skingen {

// Side of the square every channel icon is drawn in.
constexpr double channelIconSize = 28;

struct IconStyle {
    Color ink;     // outlines and solid details
    Color accent;  // soft fills inside the outlines
    Color ground;  // what lies under the icon, for marks cut into solid details
};

// Line icon of channel 0..9 with its top-left corner at (x, y).
void drawChannelIcon(const Painter& painter, int channel, double x, double y,
                     const IconStyle& style);

}  // namespace quendrix::skingen
