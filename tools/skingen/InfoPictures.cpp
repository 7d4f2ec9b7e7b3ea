// Drawing the information window's background, window buttons and channel buttons.
#include "InfoPictures.h"

#include <array>
#include <cmath>
#include <string>

#include "ChannelIcons.h"
#include "Controls.h"
#include "Logo.h"
#include "Painter.h"

namespace quendrix::skingen {

using namespace palette;

namespace {

// Size in units of the opaque background picture; everything below is laid out inside this 980 by
// 700 area.
constexpr int windowW = 980;
constexpr int windowH = 700;
// The band ends where the browser begins.
constexpr double bandH = 104;
// The browser rectangle is painted white and gets a shadow and a hairline frame around it; the
// band above ends at 104, one unit before its top.
constexpr double browserX = 9;
constexpr double browserY = 105;
constexpr double browserW = 962;
constexpr double browserH = 578;
// Channel tile i starts at buttonX0 + i * buttonStep, so the 76-wide tiles leave gaps of 94 - 76 =
// 18 units, and the hairlines below sit in the middle of those gaps.
constexpr double buttonX0 = 30;
constexpr double buttonStep = 94;
constexpr double buttonY = 24;
constexpr int buttonW = 76;
constexpr int buttonH = 75;

// The index is the channel number passed to drawChannelIcon and used in the file name;
// drawInfoPictures loops over this array's size, so ten names give 10 × 3 = 30 pictures.
constexpr std::array<const char*, 10> channelNames = {
    "首页",     "行业资讯", "政策法规", "市场行情", "供求信息",
    "企业名录", "展会动态", "技术资料", "专题报道", "会员服务"};

void drawInfoBack(const std::filesystem::path& dir)
{
    // Without alpha the surface is opaque RGB, so writePng stores a three-channel PNG.
    Painter p(windowW, windowH, false);
    const auto& cr = p.cr();

    // Work area ground.
    cr->rectangle(0, 0, windowW, windowH);
    p.fill(hex(0xe3e9f1));

    // Top band: navy with a teal light on the right and faint orbit lines.
    cr->rectangle(0, 0, windowW, bandH);
    p.fillLinear(0, 0, windowW, 0, navy950, hex(0x0e3a5f));
    // glow paints the whole clip region rather than a path, so the clip confines both lights and
    // the rings to the band; restore at the end lifts the clip again.
    cr->save();
    cr->rectangle(0, 0, windowW, bandH);
    cr->clip();
    p.glow(860, -20, 360, hex(0x1a8fa0, 0.35));
    p.glow(120, 140, 300, hex(0x2458a8, 0.25));
    for (int i = 0; i < 4; ++i) {
        cr->begin_new_sub_path();
        // The rings have radii 120, 180, 240 and 300, centred above the top edge, so only their
        // lower arcs show in the band.
        cr->arc(860, -20, 120 + i * 60, 0, 2 * M_PI);
        p.stroke(cyan300.withAlpha(0.05), 1);
    }
    cr->restore();
    // The top strip holding logo, title and window buttons reads as a bar of its own.
    cr->rectangle(0, 0, windowW, 19);
    p.fill(navy950.withAlpha(0.35));
    // A 1-wide line on y = 19.5 covers exactly pixel row 19, just under the 19-tall strip.
    cr->move_to(0, 19.5);
    cr->line_to(windowW, 19.5);
    p.stroke(white.withAlpha(0.06), 1);
    // A 14-unit mark at y = 3 ends at 17, inside the 19-tall strip.
    drawLogo(p, 11, 3, 14);

    // Hairlines between the channel buttons.
    for (int i = 1; i < 10; ++i) {
        // The middle of the gap before tile i: for i = 1, 30 + 94 - 9 = 115, drawn at 115.5 so the
        // 1-wide line fills one pixel column.
        const double x = buttonX0 + i * buttonStep - (buttonStep - buttonW) / 2.0;
        // Each rule fades from transparent at y 36 to 12% white at its middle and back to
        // transparent at y 88.
        auto rule = Cairo::LinearGradient::create(0, 36, 0, 88);
        rule->add_color_stop_rgba(0, 1, 1, 1, 0);
        rule->add_color_stop_rgba(0.5, 1, 1, 1, 0.12);
        rule->add_color_stop_rgba(1, 1, 1, 1, 0);
        cr->move_to(std::floor(x) + 0.5, 36);
        cr->line_to(std::floor(x) + 0.5, 88);
        cr->set_source(rule);
        cr->set_line_width(1);
        cr->stroke();
    }
    // Accent line under the band.
    auto accent = Cairo::LinearGradient::create(0, 0, windowW, 0);
    accent->add_color_stop_rgba(0, teal500.r, teal500.g, teal500.b, 0.4);
    accent->add_color_stop_rgba(0.5, cyan300.r, cyan300.g, cyan300.b, 1);
    accent->add_color_stop_rgba(1, teal500.r, teal500.g, teal500.b, 0.4);
    // The accent occupies the band's last two rows, y 102 to 104.
    cr->rectangle(0, bandH - 2, windowW, 2);
    cr->set_source(accent);
    cr->fill();

    // Browser frame: a soft shadow and a hairline just outside the browser.
    p.shadow([&](const auto& c) { c->rectangle(browserX, browserY, browserW, browserH); }, 8, 0, 2,
             navy900.withAlpha(0.25));
    cr->rectangle(browserX, browserY, browserW, browserH);
    p.fill(white);
    // Half a unit outward and one unit larger, so the 1-wide stroke lies on the pixel ring just
    // outside the browser.
    cr->rectangle(browserX - 0.5, browserY - 0.5, browserW + 1, browserH + 1);
    p.stroke(hex(0xaebdcf), 1);

    // Footer.
    const double footY = browserY + browserH + (windowH - browserY - browserH) / 2.0;
    p.text("© Quendrix 信息服务", Font{11, false, 1}, slate, browserX + 4, footY);
    p.text("信息仅供参考", Font{11, false, 1}, slate.withAlpha(0.8), browserX + browserW - 4, footY,
           Align::right);

    // The window's border on the outermost pixel ring.
    cr->rectangle(0.5, 0.5, windowW - 1, windowH - 1);
    p.stroke(hex(0x0a1f3d), 1);
    p.writePng(dir / "infoback.png");
}

// Writes min0.png, min1.png, close10.png or close11.png; only the hover variants get a rounded
// ground behind the glyph.
void drawWindowButton(const std::filesystem::path& dir, bool close, bool hover)
{
    Painter p(16, 14, true);
    const auto& cr = p.cr();
    if (hover) {
        p.roundedRect(0, 0, 16, 14, 3);
        p.fill(close ? danger : white.withAlpha(0.22));
    }
    const Color glyph = hover ? white : hex(0xc9d8e8);
    if (close) {
        drawCross(p, 8, 7, 3.5, glyph, 1.5);
    } else {
        cr->move_to(4.5, 7);
        cr->line_to(11.5, 7);
        p.stroke(glyph, 2);
    }
    const std::string name = close ? "close1" : "min";
    p.writePng(dir / (name + (hover ? "1" : "0") + ".png"));
}

// The enumerator values 0, 1 and 2 become the last digit of each channel picture's name, so
// reordering them renames the files.
enum class ChannelState { normal, hover, selected };

void drawChannelButton(const std::filesystem::path& dir, int channel, ChannelState state)
{
    Painter p(buttonW, buttonH, true);
    const double iconX = (buttonW - channelIconSize) / 2;
    const double iconY = 11;
    const double labelY = 55;
    IconStyle style;
    Color labelColor;
    Font labelFont{12, false, 1};
    // Normal tiles stay transparent; hover and selected paint their ground first so icon and label
    // lie on top of it.
    switch (state) {
        case ChannelState::normal:
            style = {hex(0xc3d6ea), teal500.withAlpha(0.45), navy900};
            labelColor = hex(0xcbdaea);
            break;
        case ChannelState::hover:
            p.roundedRect(3.5, 3.5, buttonW - 7, buttonH - 7, panelRadius);
            p.fillLinear(0, 3, 0, buttonH - 3, hex(0x9fe3ee, 0.20), hex(0x9fe3ee, 0.07));
            // fillLinear consumed the path, so the same outline is added again for the stroke.
            p.roundedRect(3.5, 3.5, buttonW - 7, buttonH - 7, panelRadius);
            p.stroke(cyan300.withAlpha(0.35), 1);
            style = {cyan300, teal400.withAlpha(0.55), navy800};
            labelColor = white;
            break;
        case ChannelState::selected:
            // The shadow rectangle covers 6..70 by 7..70, is blurred by 6 and moved 2 down.
            p.shadow([&](const auto& c) { c->rectangle(6, 7, buttonW - 12, buttonH - 12); }, 6, 0,
                     2, navy950.withAlpha(0.7));
            p.roundedRect(3, 3, buttonW - 6, buttonH - 6, panelRadius);
            p.fillLinear(0, 3, 0, buttonH - 3, hex(0x23b8b8), hex(0x11798f));
            p.roundedRect(3.5, 3.5, buttonW - 7, buttonH - 7, panelRadius - 0.5);
            p.stroke(cyan300.withAlpha(0.55), 1);
            // Tab indicator along the tile's foot.
            p.roundedRect(buttonW / 2.0 - 15, buttonH - 9, 30, 3, 1.5);
            p.fill(hex(0xfff3c4));
            style = {white, white.withAlpha(0.28), hex(0x1a9aa4)};
            labelColor = white;
            labelFont.bold = true;
            break;
    }
    drawChannelIcon(p, channel, iconX, iconY, style);
    p.text(channelNames[channel], labelFont, labelColor, buttonW / 2.0, labelY, Align::center);
    const int digit = static_cast<int>(state);
    // For example, channel 3 in the selected state gives bt32.png.
    p.writePng(dir / ("bt" + std::to_string(channel) + std::to_string(digit) + ".png"));
}

}  // namespace

// Every picture has its own Painter and file, so the order of these calls only decides the order
// of the writes.
void drawInfoPictures(const std::filesystem::path& dir)
{
    drawInfoBack(dir);
    for (bool hover : {false, true}) {
        drawWindowButton(dir, false, hover);
        drawWindowButton(dir, true, hover);
    }
    for (int channel = 0; channel < static_cast<int>(channelNames.size()); ++channel)
        for (auto state : {ChannelState::normal, ChannelState::hover, ChannelState::selected})
            drawChannelButton(dir, channel, state);
}

}  // namespace quendrix::skingen
