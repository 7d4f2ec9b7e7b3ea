// Laying out and drawing the label's text.
#include "controls/Label.h"

namespace quendrix {

// Gives assistive technology the label role; the caption is set as the accessible name later, by
// setCaption.
TLabel::TLabel() : Glib::ObjectBase("TLabel")
{
    if (auto accessible = get_accessible())
        accessible->set_role(Atk::ROLE_LABEL);
}

TLabel::~TLabel() = default;

void TLabel::setCaption(const std::string& caption)
{
    m_caption = caption;
    // The accessible name follows every change of the caption, so a screen reader reads the text
    // that is shown.
    if (auto accessible = get_accessible())
        accessible->set_name(caption);
    queue_draw();
}

void TLabel::setColor(const Gdk::RGBA& color)
{
    m_color = color;
    queue_draw();
}

void TLabel::setBold(bool bold)
{
    m_bold = bold;
    queue_draw();
}

bool TLabel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    // Built anew at each draw, so a change of caption, style font or boldness shows at the next
    // draw without cached state to refresh.
    auto layout = create_pango_layout(m_caption);
    Pango::FontDescription font = get_style_context()->get_font();
    if (m_bold)
        font.set_weight(Pango::WEIGHT_BOLD);
    layout->set_font_description(font);
    // The control has no window of its own and draws on its parent's, so text longer than the
    // allocation is cut here instead of painting over neighbours.
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->clip();
    // The face's line is taller than the layout's 13 pixels: centre the glyphs themselves.
    Pango::Rectangle ink;
    Pango::Rectangle logical;
    layout->get_pixel_extents(ink, logical);
    // For example, with a height of 20 and ink 10 high starting 3 below the layout top, y = (20 -
    // 10) / 2 - 3 = 2, so the glyphs span 5 to 15.
    const int y = (get_allocated_height() - ink.get_height()) / 2 - ink.get_y();
    Gdk::Cairo::set_source_rgba(cr, m_color);
    cr->move_to(0, y);
    layout->show_in_cairo_context(cr);
    return true;
}

}  // namespace quendrix
