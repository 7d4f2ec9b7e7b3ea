// The Painter's shapes, text, blur and PNG files at scale 1 and 2.
#include "Painter.h"

#include <cairo-svg.h>
#include <pangomm/layout.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace quendrix::skingen {

namespace {

// Chosen by family name so every run (and every machine with fonts-noto-cjk) picks
// the same faces.
constexpr const char* fontFamily = "Noto Sans CJK SC";

// The middle of a CJK ideograph sits this many ems above the baseline.
constexpr double emMiddle = 0.37;

// text and textWidth both build their layout here, so measured and drawn widths agree. The size is
// absolute (px in Pango units), so it follows the context's scale like any other drawing.
Glib::RefPtr<Pango::Layout> makeLayout(const Cairo::RefPtr<Cairo::Context>& cr,
                                       const std::string& utf8, const Font& font)
{
    auto layout = Pango::Layout::create(cr);
    Pango::FontDescription description(fontFamily);
    description.set_weight(font.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
    description.set_absolute_size(font.px * PANGO_SCALE);
    layout->set_font_description(description);
    Pango::AttrList attributes;
    // Simplified Chinese glyph forms whatever the locale of the run.
    auto language = Pango::Attribute::create_attr_language(Pango::Language("zh-cn"));
    attributes.insert(language);
    // Spacing is rounded to Pango units; for example, spacing 1 becomes 1 × PANGO_SCALE.
    if (font.spacing != 0) {
        auto spacing = Pango::Attribute::create_attr_letter_spacing(
            static_cast<int>(std::lround(font.spacing * PANGO_SCALE)));
        attributes.insert(spacing);
    }
    layout->set_attributes(attributes);
    layout->set_text(utf8);
    return layout;
}

// One horizontal then vertical running-box pass over an 8-bit alpha plane.
void boxBlur(std::vector<int>& plane, int width, int height, int radius)
{
    // Sized for the longer side so both passes can reuse it; results go here first because the sum
    // still reads the original values of the same row or column.
    std::vector<int> line(std::max(width, height));
    const int span = 2 * radius + 1;
    // A running sum over a window of span samples; positions outside 0..length-1 are clamped, so
    // edge pixels repeat. Example with radius 1 on the row [0, 255, 0]: the first sum is 0 + 0 +
    // 255 = 255, giving (255 + 1) / 3 = 85.
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += at(i, std::clamp(k, 0, length - 1));
            for (int j = 0; j < length; ++j) {
                line[j] = (sum + span / 2) / span;
                // Sliding the window by one adds the sample entering at j + radius + 1 and drops
                // the one leaving at j - radius.
                sum += at(i, std::min(j + radius + 1, length - 1));
                sum -= at(i, std::max(j - radius, 0));
            }
            for (int j = 0; j < length; ++j)
                at(i, j) = line[j];
        }
    };
    // The horizontal pass works row by row, and the vertical pass below works column by column
    // over the same plane.
    pass(height, width, [&](int y, int x) -> int& { return plane[y * width + x]; });
    pass(width, height, [&](int x, int y) -> int& { return plane[y * width + x]; });
}

// Kept apart from the drawing code: libpng reports errors through longjmp.
void writePngFile(const std::filesystem::path& file, int width, int height, bool alpha,
                  const std::vector<unsigned char>& rows)
{
    // Bytes per packed row: 4 per pixel with alpha, 3 without.
    const std::size_t stride = std::size_t(width) * (alpha ? 4 : 3);
    FILE* stream = std::fopen(file.c_str(), "wb");
    if (stream == nullptr)
        throw std::runtime_error("could not write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns zero now; a later libpng error jumps back here with a non-zero value, so the
    // structures and stream are released before throwing.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(stream);
        throw std::runtime_error("could not write " + file.string());
    }
    png_init_io(png, stream);
    // No row filter: the client decodes these pictures at every start and every channel
    // click, and unfiltering (Paeth above all) took two thirds of the decoding time; with
    // the strongest deflate the files come out no larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    // 8 bits per channel and no interlacing.
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed flush of buffered data only shows up at fclose, so its result is checked too.
    if (std::fclose(stream) != 0)
        throw std::runtime_error("could not write " + file.string());
}

// See Painter::setScale.
int drawingScale = 1;

}  // namespace

void Painter::setScale(int scale)
{
    drawingScale = scale;
}

int Painter::scale()
{
    return drawingScale;
}

// The surface has width × scale by height × scale pixels, and the context is scaled so drawing
// code keeps using units. For example, 76 × 75 at scale 2 gives 152 × 150 pixels.
Painter::Painter(int width, int height, bool withAlpha)
    : m_width(width),
      m_height(height),
      m_surface(Cairo::ImageSurface::create(withAlpha ? Cairo::FORMAT_ARGB32 : Cairo::FORMAT_RGB24,
                                            width * drawingScale, height * drawingScale)),
      m_cr(Cairo::Context::create(m_surface))
{
    m_cr->scale(drawingScale, drawingScale);
    setUp();
}

// SVG surfaces are not scaled; their size is in units, which are written as pixels.
Painter::Painter(const std::filesystem::path& svgFile, int width, int height)
    : m_width(width),
      m_height(height),
      m_surface(Cairo::SvgSurface::create(svgFile.string(), width, height)),
      m_cr(Cairo::Context::create(m_surface))
{
    // Pixels, not cairo's default points: icon themes read the size as pixels.
    cairo_svg_surface_set_document_unit(m_surface->cobj(), CAIRO_SVG_UNIT_PX);
    setUp();
}

void Painter::setUp()
{
    // Fixed rendering options: the output must not depend on desktop font settings.
    Cairo::FontOptions options;
    options.set_antialias(Cairo::ANTIALIAS_GRAY);
    options.set_hint_style(Cairo::HINT_STYLE_SLIGHT);
    options.set_hint_metrics(Cairo::HINT_METRICS_OFF);
    m_cr->set_font_options(options);
    // Round caps and joins apply to every stroke of every picture.
    m_cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    m_cr->set_line_join(Cairo::LINE_JOIN_ROUND);
}

void Painter::roundedRect(double x, double y, double w, double h, double radius) const
{
    // The radius is limited to half the smaller side, so a shape too small for its radius becomes
    // a pill instead of overlapping arcs.
    const double r = std::min({radius, w / 2, h / 2});
    // cairo's arc joins from any current point with a line; a new sub-path avoids a stray segment
    // from earlier drawing.
    m_cr->begin_new_sub_path();
    m_cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    m_cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    m_cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    m_cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    m_cr->close_path();
}

void Painter::fill(const Color& color) const
{
    m_cr->set_source_rgba(color.r, color.g, color.b, color.a);
    // fill consumes the path; fillPreserve keeps it for a following stroke, as the close button
    // does.
    m_cr->fill();
}

void Painter::fillPreserve(const Color& color) const
{
    m_cr->set_source_rgba(color.r, color.g, color.b, color.a);
    m_cr->fill_preserve();
}

void Painter::fillLinear(double x0, double y0, double x1, double y1, const Color& from,
                         const Color& to) const
{
    auto gradient = Cairo::LinearGradient::create(x0, y0, x1, y1);
    gradient->add_color_stop_rgba(0, from.r, from.g, from.b, from.a);
    gradient->add_color_stop_rgba(1, to.r, to.g, to.b, to.a);
    m_cr->set_source(gradient);
    m_cr->fill();
}

void Painter::stroke(const Color& color, double lineWidth) const
{
    m_cr->set_source_rgba(color.r, color.g, color.b, color.a);
    m_cr->set_line_width(lineWidth);
    m_cr->stroke();
}

void Painter::glow(double cx, double cy, double radius, const Color& color) const
{
    // Alpha falls from full at the centre, to 45% at 0.45 of the radius, to zero at the radius;
    // paint touches neither the current path nor anything outside the clip.
    auto gradient = Cairo::RadialGradient::create(cx, cy, 0, cx, cy, radius);
    gradient->add_color_stop_rgba(0, color.r, color.g, color.b, color.a);
    gradient->add_color_stop_rgba(0.45, color.r, color.g, color.b, color.a * 0.45);
    gradient->add_color_stop_rgba(1, color.r, color.g, color.b, 0);
    m_cr->set_source(gradient);
    m_cr->paint();
}

void Painter::shadow(const Shape& shape, double blur, double dx, double dy,
                     const Color& color) const
{
    // The mask has the picture's pixels; blurred in pixels, by the radius in units.
    const int scale = m_surface->get_type() == Cairo::SURFACE_TYPE_IMAGE ? drawingScale : 1;
    const int width = m_width * scale;
    const int height = m_height * scale;
    auto mask = Cairo::ImageSurface::create(Cairo::FORMAT_A8, width, height);
    {
        auto cr = Cairo::Context::create(mask);
        cr->scale(scale, scale);
        // The offset is applied before the shape is traced, so the whole shadow moves.
        cr->translate(dx, dy);
        shape(cr);
        cr->set_source_rgba(0, 0, 0, 1);
        cr->fill();
    }
    // Flush before reading the raw bytes, and mark_dirty after writing them back, keep cairo's
    // view of the mask consistent.
    mask->flush();
    unsigned char* data = mask->get_data();
    const int stride = mask->get_stride();
    std::vector<int> plane(static_cast<std::size_t>(width) * height);
    // The mask is copied into ints so the running sums have room beyond 8 bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[y * width + x] = data[y * stride + x];
    // Three box passes approximate a Gaussian of about `blur` / 2 sigma.
    const int radius = std::max(1, static_cast<int>(std::lround(blur * scale / 2)));
    for (int i = 0; i < 3; ++i)
        boxBlur(plane, width, height, radius);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data[y * stride + x] = static_cast<unsigned char>(plane[y * width + x]);
    mask->mark_dirty();
    m_cr->set_source_rgba(color.r, color.g, color.b, color.a);
    // The mask's pixels laid on the picture's pixels.
    m_cr->save();
    // Undoing the context's scale maps each mask pixel onto one picture pixel; the mask uses the
    // colour set just above.
    m_cr->scale(1.0 / scale, 1.0 / scale);
    m_cr->mask(mask, 0, 0);
    m_cr->restore();
}

double Painter::text(const std::string& utf8, const Font& font, const Color& color, double x,
                     double centreY, Align align) const
{
    auto layout = makeLayout(m_cr, utf8, font);
    int w = 0;
    int h = 0;
    layout->get_pixel_size(w, h);
    // Letter spacing also trails the last glyph; leave it out of the alignment.
    const double width = w - font.spacing;
    double left = x;
    if (align == Align::center)
        left = x - width / 2;
    else if (align == Align::right)
        left = x - width;
    const double baseline = static_cast<double>(layout->get_baseline()) / PANGO_SCALE;
    m_cr->set_source_rgba(color.r, color.g, color.b, color.a);
    // move_to places the layout's top, so the baseline ends up 0.37 em below centreY; at 12 px
    // that is 4.44 units, which puts the middle of an ideograph on centreY.
    m_cr->move_to(left, centreY + emMiddle * font.px - baseline);
    layout->show_in_cairo_context(m_cr);
    // Drops the current point left by move_to, so the next path does not start with a line from
    // the text.
    m_cr->begin_new_path();
    return width;
}

double Painter::textWidth(const std::string& utf8, const Font& font) const
{
    auto layout = makeLayout(m_cr, utf8, font);
    int w = 0;
    int h = 0;
    layout->get_pixel_size(w, h);
    // The same measure text() aligns by, trailing spacing excluded.
    return w - font.spacing;
}

void Painter::finish() const
{
    // cairomm reports a failed write as an exception.
    m_surface->finish();
}

void Painter::writePng(const std::filesystem::path& file) const
{
    // Only image surfaces have pixels; an SVG Painter must use finish().
    const auto image = Cairo::RefPtr<Cairo::ImageSurface>::cast_dynamic(m_surface);
    if (!image)
        throw std::logic_error("a vector picture has no pixels to write");
    image->flush();
    // An RGB24 picture is treated as fully opaque (alpha 255), so its colour bytes pass through
    // unchanged.
    const bool alpha = image->get_format() == Cairo::FORMAT_ARGB32;
    const int channels = alpha ? 4 : 3;
    // The pixels as cairo's own writer gives them: straight (not premultiplied) RGB(A).
    const int width = image->get_width();
    const int height = image->get_height();
    std::vector<unsigned char> rows(std::size_t(width) * height * channels);
    const unsigned char* data = image->get_data();
    for (int y = 0; y < height; ++y) {
        // Each pixel is read as a native 32-bit word, so the shifts pick alpha, red, green and
        // blue whatever the byte order.
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + y * image->get_stride());
        unsigned char* out = rows.data() + std::size_t(y) * width * channels;
        for (int x = 0; x < width; ++x, out += channels) {
            const std::uint32_t pixel = in[x];
            const unsigned a = alpha ? pixel >> 24 : 255;
            const unsigned rgb[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
            for (int c = 0; c < 3; ++c)
                out[c] = a == 0 ? 0 : static_cast<unsigned char>((rgb[c] * 255 + a / 2) / a);
            if (alpha)
                out[3] = static_cast<unsigned char>(a);
        }
    }
    writePngFile(file, width, height, alpha, rows);
}

}  // namespace quendrix::skingen
