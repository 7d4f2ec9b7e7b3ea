/*
 * Draws a picture control: unless transparent, it first paints the themed background over its
 * whole allocation, then the pixbuf unscaled at its top-left corner; each setter queues a redraw.
 */
#include "ui/controls/Image.h"

namespace quendrix {

TImage::TImage() : Glib::ObjectBase("TImage") {}

TImage::~TImage() = default;

void TImage::setPicture(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    m_picture = picture;
    queue_draw();
}

void TImage::setTransparent(bool transparent)
{
    m_transparent = transparent;
    queue_draw();
}

bool TImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    if (!m_transparent) {
        // An opaque picture control covers what lies beneath with the window's colour.
        get_style_context()->render_background(cr, 0, 0, get_allocated_width(),
                                               get_allocated_height());
    }
    if (m_picture) {
        Gdk::Cairo::set_source_pixbuf(cr, m_picture, 0, 0);
        cr->paint();
    }
    // True stops any further draw handlers.
    return true;
}

}  // namespace quendrix
