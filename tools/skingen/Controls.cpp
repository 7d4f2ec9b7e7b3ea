// Drawing the skin's fields and buttons.
#include "Controls.h"

#include <cmath>

namespace quendrix::skingen {

using namespace palette;

namespace {

// How far the box reaches beyond the entry on each side.
constexpr double fieldMarginX = 5;
constexpr double fieldMarginY = 4;

}  // namespace

// The box is the entry grown by the margins: an entry at (100, 50) of 200 × 24 gets a box at (95,
// 46) of 210 × 32.
void drawFieldBox(const Painter& p, double x, double y, double w, double h, bool onLight)
{
    const double bx = x - fieldMarginX;
    const double by = y - fieldMarginY;
    const double bw = w + 2 * fieldMarginX;
    const double bh = h + 2 * fieldMarginY;
    if (onLight) {
        // The half-pixel inset puts the 1-pixel outline on whole pixels inside the box.
        p.roundedRect(bx + 0.5, by + 0.5, bw - 1, bh - 1, fieldRadius);
        p.fillPreserve(white);
        p.stroke(line, 1);
        // A faint inner top shade makes the box read as sunken.
        p.cr()->rectangle(bx + 2, by + 1, bw - 4, 1);
        p.fill(ink.withAlpha(0.06));
    } else {
        // On a dark ground the box gets a navy shadow instead of an outline. The shadow is drawn
        // first, so the white box covers all of it but the edge.
        p.shadow([&](const auto& cr) { cr->rectangle(bx + 1, by + 1, bw - 2, bh - 2); }, 4, 0, 1,
                 navy950.withAlpha(0.45));
        p.roundedRect(bx, by, bw, bh, fieldRadius);
        p.fill(white);
        // Without an outline, the shade starts on the box's top row.
        p.cr()->rectangle(bx + 2, by, bw - 4, 1);
        p.fill(ink.withAlpha(0.08));
    }
}

void drawPrimaryButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                       double inset)
{
    // The button fills the picture less `inset` on every side: a 120 × 40 picture with inset 5
    // gives 110 × 30.
    const double w = p.width() - 2 * inset;
    const double h = p.height() - 2 * inset;
    // Hover swaps the dark shadow for a teal glow with no vertical offset, spread by 1.6 rather
    // than 1.2 times the inset.
    if (hover) {
        p.shadow([&](const auto& cr) { cr->rectangle(inset + 2, inset + 2, w - 4, h - 4); },
                 inset * 1.6, 0, 0, teal400.withAlpha(0.9));
    } else {
        p.shadow([&](const auto& cr) { cr->rectangle(inset + 2, inset + 2, w - 4, h - 3); },
                 inset * 1.2, 0, 1, navy950.withAlpha(0.5));
    }
    const Color top = hover ? hex(0x3fd6cf) : teal400;
    const Color bottom = hover ? hex(0x17a5b0) : teal600;
    p.roundedRect(inset, inset, w, h, buttonRadius);
    p.fillLinear(0, inset, 0, inset + h, top, bottom);
    // Bevel: a light top edge and a darker rim.
    p.roundedRect(inset + 0.5, inset + 0.5, w - 1, h - 1, buttonRadius - 0.5);
    p.stroke(hex(0x0b5f6b, 0.55), 1);
    // The highlight stops one radius short of both ends so it stays off the rounded corners. It
    // sits on a half pixel so the 1-pixel line is sharp.
    p.cr()->move_to(inset + buttonRadius, inset + 1.5);
    p.cr()->line_to(inset + w - buttonRadius, inset + 1.5);
    p.stroke(white.withAlpha(hover ? 0.55 : 0.35), 1);
    // A dark translucent copy one pixel lower, under the white label, gives the label an embossed
    // shadow.
    p.text(label, font, hex(0x05343d, 0.35), p.width() / 2.0, p.height() / 2.0 + 1, Align::center);
    p.text(label, font, white, p.width() / 2.0, p.height() / 2.0, Align::center);
}

void drawGhostButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                     double inset)
{
    const double w = p.width() - 2 * inset;
    const double h = p.height() - 2 * inset;
    if (hover) {
        p.shadow([&](const auto& cr) { cr->rectangle(inset + 2, inset + 2, w - 4, h - 4); },
                 inset * 1.6, 0, 0, cyan300.withAlpha(0.45));
        // The body is translucent: keep the glow outside it.
        p.cr()->set_operator(Cairo::OPERATOR_CLEAR);
        p.roundedRect(inset, inset, w, h, buttonRadius);
        p.cr()->fill();
        // Restoring the OVER operator is required; otherwise every later fill would erase instead
        // of paint.
        p.cr()->set_operator(Cairo::OPERATOR_OVER);
    }
    // The same rounded shape is built again for the outline after the fill.
    p.roundedRect(inset + 0.5, inset + 0.5, w - 1, h - 1, buttonRadius);
    if (hover)
        p.fillLinear(0, inset, 0, inset + h, hex(0x3fd6cf, 0.34), hex(0x1aa3ae, 0.22));
    else
        p.fillLinear(0, inset, 0, inset + h, white.withAlpha(0.13), white.withAlpha(0.06));
    p.roundedRect(inset + 0.5, inset + 0.5, w - 1, h - 1, buttonRadius);
    p.stroke(hover ? cyan300.withAlpha(0.95) : white.withAlpha(0.38), 1);
    p.text(label, font, hover ? white : hex(0xe4eef8), p.width() / 2.0, p.height() / 2.0,
           Align::center);
}

void drawPlainButton(const Painter& p, const std::string& label, const Font& font, bool hover,
                     double inset)
{
    const double w = p.width() - 2 * inset;
    const double h = p.height() - 2 * inset;
    // The shadow is always drawn and only deepens on hover, from 0.18 to 0.28 alpha.
    p.shadow([&](const auto& cr) { cr->rectangle(inset + 2, inset + 2, w - 4, h - 3); },
             inset * 1.2, 0, 1, navy900.withAlpha(hover ? 0.28 : 0.18));
    p.roundedRect(inset + 0.5, inset + 0.5, w - 1, h - 1, buttonRadius);
    p.fillLinear(0, inset, 0, inset + h, hover ? hex(0xf2fbfb) : white,
                 hover ? hex(0xdff3f3) : hex(0xedf1f6));
    p.roundedRect(inset + 0.5, inset + 0.5, w - 1, h - 1, buttonRadius);
    p.stroke(hover ? teal500 : hex(0xb7c4d3), 1);
    // At rest, the label is ink mixed 30 % towards slate.
    p.text(label, font, hover ? teal600 : ink.mix(slate, 0.3), p.width() / 2.0, p.height() / 2.0,
           Align::center);
}

// Both diagonals are stroked in one call; with half 4 at (10, 10) they run from (6, 6) to (14, 14)
// and from (14, 6) to (6, 14).
void drawCross(const Painter& p, double cx, double cy, double half, const Color& color,
               double lineWidth)
{
    const auto& cr = p.cr();
    cr->move_to(cx - half, cy - half);
    cr->line_to(cx + half, cy + half);
    cr->move_to(cx + half, cy - half);
    cr->line_to(cx - half, cy + half);
    p.stroke(color, lineWidth);
}

}  // namespace quendrix::skingen
