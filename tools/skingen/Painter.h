// Drawing helpers in the units of the scale-1 slot, and writing a picture at either scale.
#pragma once

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Color.h"

namespace quendrix::skingen {

struct Font {
    double px = 12;  // em size in pixels
    bool bold = false;
    double spacing = 0;  // extra pixels between letters
};

enum class Align { left, center, right };

// One picture being drawn: a cairo surface of the slot's exact size plus the drawing
// helpers every picture shares (rounded shapes, gradients, blurred shadows, text).
class Painter {
public:
    using Shape = std::function<void(const Cairo::RefPtr<Cairo::Context>&)>;

    // A picture of width x height units, drawn with scale() pixels per unit.
    Painter(int width, int height, bool withAlpha);
    // Draws into a vector picture written to `svgFile` once finish() is called.
    Painter(const std::filesystem::path& svgFile, int width, int height);

    // Pixels per unit of the pictures made from now on: 1 for the skin, 2 for its set for
    // windows at scale 2. Every drawing is written in the units of the scale-1 picture, so
    // both sets come from the same drawing.
    static void setScale(int scale);
    static int scale();

    const Cairo::RefPtr<Cairo::Context>& cr() const { return m_cr; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Adds a rounded rectangle to the current path.
    void roundedRect(double x, double y, double w, double h, double radius) const;

    void fill(const Color& color) const;
    void fillPreserve(const Color& color) const;
    // Fills the current path with a two-stop linear gradient from (x0,y0) to (x1,y1).
    void fillLinear(double x0, double y0, double x1, double y1, const Color& from,
                    const Color& to) const;
    void stroke(const Color& color, double lineWidth) const;

    // Paints a soft radial light centred at (cx,cy) fading out at `radius`.
    void glow(double cx, double cy, double radius, const Color& color) const;

    // Paints `shape`, blurred by `blur` pixels and moved by (dx,dy), in `color`.
    void shadow(const Shape& shape, double blur, double dx, double dy, const Color& color) const;

    // Draws one line of text; `centreY` is the vertical middle of the CJK em box, so
    // Chinese and Latin labels sit at the same optical height. Returns the advance width.
    double text(const std::string& utf8, const Font& font, const Color& color, double x,
                double centreY, Align align = Align::left) const;
    double textWidth(const std::string& utf8, const Font& font) const;

    // For pictures drawn in pixels.
    void writePng(const std::filesystem::path& file) const;
    // For vector pictures: completes and closes the file.
    void finish() const;

private:
    // Rendering options shared by pixel and vector pictures.
    void setUp();

    int m_width;
    int m_height;
    Cairo::RefPtr<Cairo::Surface> m_surface;
    Cairo::RefPtr<Cairo::Context> m_cr;
};

}  // namespace quendrix::skingen
