// Drawing the sign-up and password panels' backgrounds and buttons.
#include "PanelPictures.h"

#include <cmath>
#include <string>

#include "Controls.h"
#include "Painter.h"

namespace quendrix::skingen {

using namespace palette;

namespace {

// Both panels share this field size, and each label sits at the box top plus fieldH / 2, 8 px
// lower, so it lines up with the box's middle.
constexpr double fieldW = 115;
constexpr double fieldH = 16;

// Light form ground with a hairline frame; panels are opaque rectangles.
void drawPaper(const Painter& p, double x, double y, double w, double h)
{
    p.cr()->rectangle(x, y, w, h);
    // Both gradient x values are 0, so the fill runs straight down, from white at y to paper at y
    // + h.
    p.fillLinear(0, y, 0, y + h, white, paper);
}

void drawFrame(const Painter& p)
{
    // The half-pixel offsets put each 1-px stroke on pixel centres. For the 600-wide picture the
    // outer line spans 0.5 to 599.5, and the second line runs one pixel inside it.
    p.cr()->rectangle(0.5, 0.5, p.width() - 1, p.height() - 1);
    p.stroke(hex(0x0a1f3d), 1);
    p.cr()->rectangle(1.5, 1.5, p.width() - 3, p.height() - 3);
    p.stroke(white.withAlpha(0.08), 1);
}

void drawBullet(const Painter& p, double x, double y, const std::string& text)
{
    // The dot's radius-3 circle is centred at x + 3, so its left edge is at x. The text starts at
    // x + 13, leaving 7 px after the dot's right edge.
    p.cr()->arc(x + 3, y, 3, 0, 2 * M_PI);
    p.fill(teal400);
    p.text(text, Font{12}, hex(0xcfe0ef), x + 13, y);
}

void drawRegBack(const std::filesystem::path& dir)
{
    constexpr int w = 600;
    constexpr int h = 230;
    constexpr double sideW = 200;
    constexpr double fieldX = 365;
    // The labels are right-aligned to 353, which ends them 12 px before the fields that start at
    // 365.
    constexpr double labelX = fieldX - 12;
    Painter p(w, h, false);
    const auto& cr = p.cr();

    // Dark side pane: heading, welcome line and the input rules.
    cr->rectangle(0, 0, sideW, h);
    p.fillLinear(0, 0, sideW, h, navy800, hex(0x0d4a62));
    p.glow(sideW, 0, 200, teal500.withAlpha(0.30));
    // Large faint "add person" mark in the pane's corner.
    const Color mark = white.withAlpha(0.07);
    // The head is centred at y 176. The shoulder arc is centred at y 238, below the 230-px
    // picture, so the angles from π to 2π give only its upper half, which is cut off at the bottom
    // edge.
    cr->arc(138, 176, 17, 0, 2 * M_PI);
    p.stroke(mark, 4);
    cr->arc(138, 238, 36, M_PI, 2 * M_PI);
    p.stroke(mark, 4);
    // These two strokes make a plus centred at (180, 197), with arms 11 px long.
    cr->move_to(180, 186);
    cr->line_to(180, 208);
    cr->move_to(169, 197);
    cr->line_to(191, 197);
    p.stroke(mark, 4);

    p.roundedRect(24, 30, 4, 20, 2);
    p.fill(teal400);
    p.text("注册新用户", Font{19, true, 2}, white, 36, 40);
    p.text("创建您的 Quendrix 账号", Font{12}, hex(0x9fb6cf), 24, 68);
    drawBullet(p, 24, 104, "姓名 2-5个汉字");
    drawBullet(p, 24, 128, "密码 6-16个字符");
    drawBullet(p, 24, 152, "两次输入的密码须一致");

    // Form side.
    drawPaper(p, sideW, 0, w - sideW, h);
    // The form block runs from the longest label to the buttons' right edge (490).
    const Font labelFont{13};
    // The heading and the rule start at the left edge of the widest label, so they follow that
    // label if the font changes.
    const double formLeft = labelX - p.textWidth("确认密码", labelFont);
    const double formRight = 490;
    p.text("请填写注册信息", Font{13, true, 1}, ink, formLeft, 21);
    // The rule's y of 34.5 keeps the 1-px line on a single pixel row.
    cr->move_to(formLeft, 34.5);
    cr->line_to(formRight, 34.5);
    p.stroke(mist, 1);
    const struct {
        const char* label;
        double y;
    } rows[] = {{"姓名", 52}, {"密码", 96}, {"确认密码", 141}};
    for (const auto& row : rows) {
        p.text(row.label, labelFont, ink.mix(slate, 0.25), labelX, row.y + fieldH / 2,
               Align::right);
        // Each box runs from 365 to 480, inside the 490 right edge of the form block.
        drawFieldBox(p, fieldX, row.y, fieldW, fieldH, true);
    }
    // The frame is drawn last so that it lies over both the side pane and the paper.
    drawFrame(p);
    p.writePng(dir / "regback.png");
}

void drawGetpBack(const std::filesystem::path& dir)
{
    constexpr int w = 275;
    constexpr int h = 230;
    constexpr double fieldX = 112;
    constexpr double fieldY = 70;
    constexpr double headH = 44;
    Painter p(w, h, false);
    const auto& cr = p.cr();

    cr->rectangle(0, 0, w, headH);
    p.fillLinear(0, 0, w, headH, navy800, hex(0x0d4a62));
    p.glow(w, 0, 160, teal500.withAlpha(0.30));
    // A small lock beside the heading.
    p.roundedRect(22, 20, 14, 11, 2);
    p.fill(teal400);
    // The shackle is centred on the body's middle, at x 29, and sits on its top edge at y 20. The
    // navy dot then cuts a keyhole into the body.
    cr->arc(29, 20, 4.2, M_PI, 2 * M_PI);
    p.stroke(teal400, 2);
    cr->arc(29, 25, 1.5, 0, 2 * M_PI);
    p.fill(navy800);
    p.text("找回密码", Font{16, true, 2}, white, 46, headH / 2);

    drawPaper(p, 0, headH, w, h - headH);
    p.text("手机号码", Font{13}, ink.mix(slate, 0.25), fieldX - 12, fieldY + fieldH / 2,
           Align::right);
    drawFieldBox(p, fieldX, fieldY, fieldW, fieldH, true);
    const Font hintFont{11};
    const Color hintColor = slate;
    // The first hint line shares y 118 with the centre of the "i" mark, which places the mark
    // beside that line.
    p.text("请输入注册时登记的手机号码，", hintFont, hintColor, 56, 118);
    p.text("号码长度为7-11位数字。", hintFont, hintColor, 56, 136);
    // An "i" mark before the hint.
    cr->arc(44, 118, 6, 0, 2 * M_PI);
    p.fill(teal500);
    cr->arc(44, 115, 0.9, 0, 2 * M_PI);
    p.fill(white);
    cr->move_to(44, 117.5);
    cr->line_to(44, 121.5);
    p.stroke(white, 1.5);
    drawFrame(p);
    p.writePng(dir / "getpback.png");
}

}  // namespace

void drawPanelPictures(const std::filesystem::path& dir)
{
    drawRegBack(dir);
    drawGetpBack(dir);
    // Each pass writes one confirm and one cancel button, with digit 0 for the normal state and 1
    // for the hover state. That gives four files per call.
    for (bool hover : {false, true}) {
        const std::string digit = hover ? "1" : "0";
        {
            // Each button gets its own 66×35 painter inside a block, so no drawing carries over
            // from one button to the next.
            Painter p(66, 35, true);
            drawPrimaryButton(p, "确定", Font{14, true, 2}, hover, 2);
            p.writePng(dir / ("regy" + digit + ".png"));
        }
        {
            Painter p(66, 35, true);
            drawPlainButton(p, "取消", Font{14, false, 2}, hover, 2);
            p.writePng(dir / ("regn" + digit + ".png"));
        }
    }
}

}  // namespace quendrix::skingen
