// Drawing the login window's background and buttons.
#include "LoginPictures.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Controls.h"
#include "Logo.h"
#include "Painter.h"

namespace quendrix::skingen {

using namespace palette;

namespace {

// Where the login window places its controls over back.png.
constexpr int windowW = 890;
constexpr int windowH = 560;
constexpr double fieldX = 331;
constexpr double userY = 260;
constexpr double passY = 291;
constexpr double fieldW = 140;
constexpr double fieldH = 16;
constexpr double checkY = 326;
// The optical middle of the controls, slightly right of the window's middle.
constexpr double axis = 456;

// The login panel that frames fields, check box and the two tall buttons.
constexpr double panelX = 246;
constexpr double panelY = 198;
constexpr double panelW = 420;
constexpr double panelH = 168;

// Deterministic scatter for the network pattern: a fixed linear congruential sequence.
class Scatter {
public:
    explicit Scatter(std::uint32_t seed) : m_state(seed) {}
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t m_state;
};

void drawNetwork(const Painter& p, double x0, double y0, double w, double h, std::uint32_t seed,
                 int count)
{
    const auto& cr = p.cr();
    Scatter scatter(seed);
    std::vector<std::pair<double, double>> nodes;
    for (int i = 0; i < count; ++i)
        nodes.emplace_back(x0 + scatter.next() * w, y0 + scatter.next() * h);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            const double dx = nodes[i].first - nodes[j].first;
            const double dy = nodes[i].second - nodes[j].second;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 120)
                continue;
            cr->move_to(nodes[i].first, nodes[i].second);
            cr->line_to(nodes[j].first, nodes[j].second);
            p.stroke(cyan300.withAlpha(0.10 * (1 - d / 120) + 0.02), 1);
        }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const double r = i % 5 == 0 ? 2.6 : 1.6;
        cr->arc(nodes[i].first, nodes[i].second, r, 0, 2 * M_PI);
        p.fill(cyan300.withAlpha(i % 5 == 0 ? 0.45 : 0.28));
    }
}

void drawBack(const std::filesystem::path& dir)
{
    Painter p(windowW, windowH, false);
    const auto& cr = p.cr();

    // Ground: deep navy turning to blue-teal towards the lower right, with two soft lights.
    cr->rectangle(0, 0, windowW, windowH);
    p.fillLinear(0, 0, windowW, windowH, navy950, hex(0x0c3a57));
    p.glow(760, 70, 420, hex(0x1a8fa0, 0.40));
    p.glow(90, 540, 380, hex(0x2458a8, 0.30));
    p.glow(axis, 280, 300, hex(0x1c4f86, 0.22));

    // Thin orbit lines behind the title give depth without texture.
    for (int i = 0; i < 4; ++i) {
        cr->begin_new_sub_path();
        cr->arc(760, 70, 150 + i * 70, 0, 2 * M_PI);
        p.stroke(cyan300.withAlpha(0.06 - i * 0.01), 1);
    }
    drawNetwork(p, 20, 330, 210, 200, 7u, 16);
    drawNetwork(p, 690, 250, 180, 270, 19u, 15);

    // Brand line: logo and product name, then the tagline.
    const Font titleFont{32, true, 1};
    const double titleW = p.textWidth("Quendrix用户服务终端", titleFont);
    const double logoSize = 44;
    const double gap = 14;
    const double left = axis - (logoSize + gap + titleW) / 2;
    const double titleY = 108;
    p.shadow([&](const auto& c) { c->rectangle(left + 3, titleY - 19, 38, 40); }, 10, 0, 4,
             navy950.withAlpha(0.6));
    drawLogo(p, left, titleY - logoSize / 2, logoSize);
    p.text("Quendrix用户服务终端", titleFont, navy950.withAlpha(0.45), left + logoSize + gap,
           titleY + 2);
    p.text("Quendrix用户服务终端", titleFont, white, left + logoSize + gap, titleY);
    const Font tagFont{14, false, 2};
    p.text("专业 · 及时 · 可信赖的行业信息服务平台", tagFont, cyan300.withAlpha(0.85), axis, 152,
           Align::center);

    // Login panel: frosted glass over the ground.
    p.shadow([&](const auto& c) { c->rectangle(panelX + 4, panelY + 6, panelW - 8, panelH - 6); },
             24, 0, 8, navy950.withAlpha(0.55));
    p.roundedRect(panelX, panelY, panelW, panelH, panelRadius);
    p.fillLinear(0, panelY, 0, panelY + panelH, hex(0x1b3f6e, 0.92), hex(0x122f55, 0.94));
    p.roundedRect(panelX + 0.5, panelY + 0.5, panelW - 1, panelH - 1, panelRadius);
    p.stroke(white.withAlpha(0.14), 1);
    cr->move_to(panelX + panelRadius, panelY + 1.5);
    cr->line_to(panelX + panelW - panelRadius, panelY + 1.5);
    p.stroke(white.withAlpha(0.10), 1);

    // Panel heading with an accent bar and a divider.
    const double headY = 222;
    p.roundedRect(panelX + 24, headY - 8, 4, 16, 2);
    p.fill(teal400);
    p.text("用户登录", Font{15, true, 2}, white, panelX + 36, headY);
    p.text("欢迎使用，请输入您的账号信息", Font{12}, hex(0x9fb6cf), panelX + panelW - 24, headY,
           Align::right);
    cr->move_to(panelX + 24, 240.5);
    cr->line_to(panelX + panelW - 24, 240.5);
    p.stroke(white.withAlpha(0.10), 1);

    // Field labels and boxes.
    const Font labelFont{13};
    const Color labelColor = hex(0xd9e5f2);
    p.text("用户名", labelFont, labelColor, fieldX - 14, userY + fieldH / 2, Align::right);
    p.text("密码", labelFont, labelColor, fieldX - 14, passY + fieldH / 2, Align::right);
    drawFieldBox(p, fieldX, userY, fieldW, fieldH, false);
    drawFieldBox(p, fieldX, passY, fieldW, fieldH, false);

    // The check box and its white caption are widgets; keep their ground dark and plain.
    // A quiet note at the right of that row balances it.
    p.text("公共电脑请勿记住密码", Font{11}, hex(0x7f97b3), panelX + panelW - 24, checkY + 6.5,
           Align::right);

    // Invitation to sign up above the reg button.
    const double inviteY = 430;
    const Font inviteFont{12, false, 1};
    const std::string invite = "还没有账号？注册后即可浏览全部频道";
    const double inviteW = p.textWidth(invite, inviteFont);
    p.text(invite, inviteFont, hex(0xa9bdd3), axis, inviteY, Align::center);
    for (int side : {-1, 1}) {
        const double inner = axis + side * (inviteW / 2 + 14);
        const double outer = axis + side * (119 + 10);
        auto rule = Cairo::LinearGradient::create(inner, 0, outer + side * 40, 0);
        rule->add_color_stop_rgba(0, 1, 1, 1, 0.22);
        rule->add_color_stop_rgba(1, 1, 1, 1, 0);
        cr->move_to(inner, inviteY + 0.5);
        cr->line_to(outer + side * 40, inviteY + 0.5);
        cr->set_source(rule);
        cr->set_line_width(1);
        cr->stroke();
    }

    // Footer.
    p.text("© Quendrix 信息服务", Font{11, false, 1}, white.withAlpha(0.40), axis, 534,
           Align::center);

    // The window has no frame: a crisp edge with a faint inner highlight.
    cr->rectangle(0.5, 0.5, windowW - 1, windowH - 1);
    p.stroke(hex(0x3a6a9c), 1);
    cr->rectangle(1.5, 1.5, windowW - 3, windowH - 3);
    p.stroke(white.withAlpha(0.05), 1);
    p.writePng(dir / "back.png");
}

void drawCloseButton(const std::filesystem::path& dir, bool hover)
{
    Painter p(26, 26, true);
    const auto& cr = p.cr();
    cr->arc(13, 13, 11.5, 0, 2 * M_PI);
    if (hover) {
        p.fillPreserve(danger);
        p.stroke(hex(0xff8a8d, 0.6), 1);
    } else {
        p.fillPreserve(white.withAlpha(0.08));
        p.stroke(white.withAlpha(0.20), 1);
    }
    drawCross(p, 13, 13, 4.5, hover ? white : hex(0xd9e5f2), 1.8);
    p.writePng(dir / (hover ? "close01.png" : "close00.png"));
}

}  // namespace

void drawLoginPictures(const std::filesystem::path& dir)
{
    drawBack(dir);
    for (bool hover : {false, true}) {
        const char* digit = hover ? "1" : "0";
        {
            Painter p(74, 57, true);
            drawPrimaryButton(p, "登录", Font{18, true, 4}, hover, 3);
            p.writePng(dir / (std::string("login") + digit + ".png"));
        }
        {
            Painter p(83, 57, true);
            drawGhostButton(p, "找回密码", Font{13, false, 1}, hover, 3);
            p.writePng(dir / (std::string("getp") + digit + ".png"));
        }
        {
            Painter p(238, 41, true);
            drawGhostButton(p, "注册新用户", Font{15, true, 4}, hover, 2);
            p.writePng(dir / (std::string("reg") + digit + ".png"));
        }
        drawCloseButton(dir, hover);
    }
}

}  // namespace quendrix::skingen
