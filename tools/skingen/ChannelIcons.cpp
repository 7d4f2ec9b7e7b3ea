// The ten channel icons, drawn as paths.
#include "ChannelIcons.h"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quendrix::skingen {

namespace {

// Stroke widths in icon units: one for outlines and one for finer inner details.
constexpr double thick = 2;
constexpr double thin = 1.6;

// Coordinates lie in the 28-unit square of channelIconSize. The accent body is filled first, so
// the outline strokes drawn after it lie on top. The roof lines run past the walls, and the walls
// start one unit above the body fill.
void home(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    cr->move_to(6.5, 12.5);
    cr->line_to(14, 5.8);
    cr->line_to(21.5, 12.5);
    cr->line_to(21.5, 24.5);
    cr->line_to(6.5, 24.5);
    cr->close_path();
    p.fill(s.accent);
    cr->move_to(2.5, 14);
    cr->line_to(14, 3.5);
    cr->line_to(25.5, 14);
    cr->move_to(6.5, 11.5);
    cr->line_to(6.5, 24.5);
    cr->line_to(21.5, 24.5);
    cr->line_to(21.5, 11.5);
    cr->move_to(11.5, 24.5);
    cr->line_to(11.5, 18);
    cr->line_to(16.5, 18);
    cr->line_to(16.5, 24.5);
    p.stroke(s.ink, thick);
}

void news(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    cr->rectangle(7.5, 9, 7, 6);
    p.fill(s.accent);
    // The front sheet's outline joins the back sheet's path, and both are stroked at the thick
    // width.
    p.roundedRect(3.5, 4.5, 18, 20, 2.5);
    // A second sheet behind the first, showing at the right edge.
    cr->move_to(21.5, 9.5);
    cr->line_to(24.5, 9.5);
    cr->line_to(24.5, 21.5);
    cr->arc(22.5, 21.5, 2, 0, M_PI / 2);
    p.stroke(s.ink, thick);
    cr->rectangle(7.5, 9, 7, 6);
    // Two text lines, at y 18.5 and 21.5, under the picture block.
    for (double y : {19.0, 22.0}) {
        cr->move_to(7.5, y - 0.5);
        cr->line_to(17.5, y - 0.5);
    }
    // These are zero-length segments; they show as marks only through the stroke's line cap.
    cr->move_to(17.5, 9.5);
    cr->line_to(17.5, 9.5);
    cr->move_to(17.5, 13.5);
    cr->line_to(17.5, 13.5);
    p.stroke(s.ink, thin);
}

void scales(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    // Each pan is a half circle below its centre, because the arc from 0 to π runs through
    // positive y. A new sub-path keeps each arc from joining the previous one with a line, and
    // closing it adds the flat rim.
    for (double cx : {6.0, 22.0}) {
        cr->begin_new_sub_path();
        cr->arc(cx, 16.5, 4.5, 0, M_PI);
        cr->close_path();
    }
    p.fill(s.accent);
    cr->move_to(14, 6);
    cr->line_to(14, 24);
    cr->move_to(8.5, 24.5);
    cr->line_to(19.5, 24.5);
    cr->move_to(4, 8);
    cr->line_to(24, 8);
    p.stroke(s.ink, thick);
    // The pivot disc sits on top of the post at (14, 5).
    cr->arc(14, 5, 1.9, 0, 2 * M_PI);
    p.fill(s.ink);
    // The chains run from both rim ends up to y 8.5, and are drawn before the pans' outlines so
    // that those lie over them.
    for (double cx : {6.0, 22.0}) {
        cr->move_to(cx - 4.5, 16.5);
        cr->line_to(cx, 8.5);
        cr->line_to(cx + 4.5, 16.5);
    }
    p.stroke(s.ink, 1.4);
    for (double cx : {6.0, 22.0}) {
        cr->begin_new_sub_path();
        cr->arc(cx, 16.5, 4.5, 0, M_PI);
        cr->close_path();
    }
    p.stroke(s.ink, thick);
}

// The area under the line is closed down to the baseline at 24.5 and filled. The axes, the same
// line and an arrowhead at its top end are then stroked over it.
void chart(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    cr->move_to(7, 19);
    cr->line_to(12, 13);
    cr->line_to(16.5, 16.5);
    cr->line_to(23.5, 8);
    cr->line_to(23.5, 24.5);
    cr->line_to(7, 24.5);
    cr->close_path();
    p.fill(s.accent);
    cr->move_to(3.5, 3.5);
    cr->line_to(3.5, 24.5);
    cr->line_to(25.5, 24.5);
    cr->move_to(7, 19);
    cr->line_to(12, 13);
    cr->line_to(16.5, 16.5);
    cr->line_to(23.5, 8);
    cr->move_to(18.5, 7.5);
    cr->line_to(23.5, 7.5);
    cr->line_to(23.5, 12.5);
    p.stroke(s.ink, thick);
}

void exchange(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    // A radius of 12 around the centre leaves 2 units of margin in the square; fillPreserve keeps
    // the circle for the thin outline that follows.
    cr->arc(14, 14, 12, 0, 2 * M_PI);
    p.fillPreserve(s.accent);
    p.stroke(s.ink, thin);
    // Two opposed arrows: one pointing right at y 11 with its head at x 20, and one pointing left
    // at y 17.5 with its head at x 8.
    cr->move_to(7.5, 11);
    cr->line_to(20, 11);
    cr->move_to(16.5, 7.5);
    cr->line_to(20, 11);
    cr->line_to(16.5, 14.5);
    cr->move_to(20.5, 17.5);
    cr->line_to(8, 17.5);
    cr->move_to(11.5, 14);
    cr->line_to(8, 17.5);
    cr->line_to(11.5, 21);
    p.stroke(s.ink, thick);
}

void building(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    // A tall block and a lower annex to its right share the wall at x 18.5; the outline leaves the
    // bottom open for the ground line, which runs past both.
    cr->rectangle(6.5, 4.5, 12, 20);
    cr->rectangle(18.5, 11.5, 6, 13);
    p.fill(s.accent);
    for (double y : {8.0, 12.5, 17.0})
        for (double x : {9.5, 13.5})
            cr->rectangle(x, y, 2.2, 2.5);
    cr->rectangle(20.7, 15, 1.8, 2);
    cr->rectangle(20.7, 19, 1.8, 2);
    p.fill(s.ink);
    cr->move_to(6.5, 24.5);
    cr->line_to(6.5, 4.5);
    cr->line_to(18.5, 4.5);
    cr->line_to(18.5, 24.5);
    cr->move_to(18.5, 11.5);
    cr->line_to(24.5, 11.5);
    cr->line_to(24.5, 24.5);
    cr->move_to(3, 24.5);
    cr->line_to(26, 24.5);
    p.stroke(s.ink, thick);
}

void calendar(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    cr->rectangle(4, 6, 20, 5.5);
    p.fill(s.accent);
    p.roundedRect(4, 6, 20, 19, 2.5);
    cr->move_to(9.5, 3.5);
    cr->line_to(9.5, 8);
    cr->move_to(18.5, 3.5);
    cr->line_to(18.5, 8);
    p.stroke(s.ink, thick);
    cr->move_to(4, 11.5);
    cr->line_to(24, 11.5);
    p.stroke(s.ink, thin);
    for (double y : {14.5, 19.0})
        for (double x : {7.75, 12.75, 17.75})
            cr->rectangle(x, y, 2.5, 2.5);
    p.fill(s.ink);
}

void gear(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    constexpr int teeth = 8;
    constexpr double outer = 12.5;
    constexpr double inner = 9.5;
    constexpr double cx = 14;
    constexpr double cy = 14;
    // Half the angle between teeth: π/8, or 22.5°.
    constexpr double half = M_PI / teeth;
    // With no current point, the first line_to acts as a move_to, so the outline starts at the
    // first tooth's valley.
    cr->begin_new_path();
    for (int i = 0; i < teeth; ++i) {
        const double a = i * 2 * M_PI / teeth;
        // For each tooth, the flank leaves the inner radius at 0.6 half before the centre angle.
        // The tip spans ±0.36 half at the outer radius, and the flank returns to the inner radius
        // at 0.6 half after it. The stretch from 0.6 to 1.4 half past each centre stays on the
        // inner radius as the valley.
        const double points[][2] = {
            {inner, a - half},        {inner, a - half * 0.6}, {outer, a - half * 0.36},
            {outer, a + half * 0.36}, {inner, a + half * 0.6},
        };
        for (const auto& [r, t] : points)
            cr->line_to(cx + r * std::cos(t), cy + r * std::sin(t));
    }
    cr->close_path();
    p.fillPreserve(s.accent);
    p.stroke(s.ink, 1.8);
    // The hub circle is stroked only, not filled.
    cr->arc(cx, cy, 3.8, 0, 2 * M_PI);
    p.stroke(s.ink, thick);
}

void star(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    constexpr double cx = 14;
    constexpr double cy = 15;
    cr->begin_new_path();
    // Ten points alternate between the outer radius 12.5 and the inner 5.4 every 36°, starting
    // straight up at −π/2. With the centre at y 15, the top tip reaches y 2.5 and the two lower
    // tips about 25.1 (15 + 12.5 · sin 54°).
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 12.5 : 5.4;
        const double t = -M_PI / 2 + i * M_PI / 5;
        cr->line_to(cx + r * std::cos(t), cy + r * std::sin(t));
    }
    cr->close_path();
    p.fillPreserve(s.accent);
    p.stroke(s.ink, thick);
}

void member(const Painter& p, const IconStyle& s)
{
    const auto& cr = p.cr();
    // The head circle comes first, then the shoulder curve, which ends on the ground line at x 14,
    // short of the badge.
    cr->arc(11.5, 9, 4.8, 0, 2 * M_PI);
    p.fillPreserve(s.accent);
    p.stroke(s.ink, thick);
    cr->move_to(15.8, 16.2);
    cr->curve_to(14.5, 15.7, 13, 15.5, 11.5, 15.5);
    cr->curve_to(6.5, 15.5, 2.5, 18.5, 2.5, 24.5);
    cr->line_to(14, 24.5);
    p.stroke(s.ink, thick);
    // A solid ink badge; the check mark is stroked in the ground colour so it reads as cut out of
    // the badge.
    cr->arc(21, 20.5, 5.5, 0, 2 * M_PI);
    p.fill(s.ink);
    cr->move_to(18.6, 20.6);
    cr->line_to(20.4, 22.4);
    cr->line_to(23.5, 18.8);
    p.stroke(s.ground, 1.7);
}

}  // namespace

void drawChannelIcon(const Painter& painter, int channel, double x, double y,
                     const IconStyle& style)
{
    using Draw = void (*)(const Painter&, const IconStyle&);
    // The array order maps channel numbers to icons, from 0 for home through 9 for member.
    static constexpr Draw icons[] = {home,     news,     scales, chart, exchange,
                                     building, calendar, gear,   star,  member};
    // A channel outside the table's size throws instead of reading past the array.
    if (channel < 0 || channel >= static_cast<int>(std::size(icons)))
        throw std::out_of_range("no icon for channel " + std::to_string(channel));
    const auto& cr = painter.cr();
    // Saving and restoring the state keeps the translation from reaching later drawing. The new
    // path drops any path the caller left open, so the icon's first fill does not take it in.
    cr->save();
    cr->translate(x, y);
    cr->begin_new_path();
    icons[channel](painter, style);
    cr->restore();
}

}  // namespace quendrix::skingen
