// The skin's field boxes and buttons, drawn by the Painter.
#pragma once

#include <string>

#include "Painter.h"

namespace quendrix::skingen {

// Pieces shared by several pictures, so buttons and fields look alike everywhere.

constexpr double buttonRadius = 6;
constexpr double fieldRadius = 4;
constexpr double panelRadius = 10;

// White box around a borderless entry of the given geometry; the entry itself is
// white too, so the box looks like the field's frame. `onLight` adds a thin outline.
void drawFieldBox(const Painter& p, double x, double y, double w, double h, bool onLight);

// Solid teal button filling the picture minus `inset` on each side.
void drawPrimaryButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                       double inset);

// Translucent button for dark grounds.
void drawGhostButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                     double inset);

// Quiet button for light grounds.
void drawPlainButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                     double inset);

// A diagonal cross centred at (cx, cy) reaching `half` pixels out.
void drawCross(const Painter& p, double cx, double cy, double half, const Color& color,
               double lineWidth);

}  // namespace quendrix::skingen
