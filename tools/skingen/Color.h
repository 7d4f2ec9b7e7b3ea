// The skin's colours, as RGBA values.
#pragma once

#include <cstdint>

namespace quendrix::skingen {

// A straight (not premultiplied) colour with components in 0..1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Mixes towards `other`; t = 0 keeps this colour, t = 1 gives `other`.
    Color mix(const Color& other, double t) const
    {
        return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t,
                a + (other.a - a) * t};
    }
};

constexpr Color hex(std::uint32_t rgb, double alpha = 1.0)
{
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// One palette for both windows: deep navy grounds, a teal primary, a pale cyan accent.
namespace palette {
constexpr Color navy950 = hex(0x06152b);
constexpr Color navy900 = hex(0x0a1f3d);
constexpr Color navy800 = hex(0x0f2c52);
constexpr Color navy700 = hex(0x163b6b);
constexpr Color blue500 = hex(0x2d6cb5);
constexpr Color teal600 = hex(0x0f8591);
constexpr Color teal500 = hex(0x15a2a6);
constexpr Color teal400 = hex(0x2cc3bd);
constexpr Color cyan300 = hex(0x7fe3dc);
constexpr Color cyan100 = hex(0xd5f6f3);
constexpr Color white = hex(0xffffff);
constexpr Color paper = hex(0xf4f7fb);
constexpr Color mist = hex(0xe6ecf3);
constexpr Color line = hex(0xc9d5e3);
constexpr Color slate = hex(0x627386);
constexpr Color ink = hex(0x1b2a3c);
constexpr Color danger = hex(0xe5484d);
}  // namespace palette

}  // namespace quendrix::skingen
