// Drawing the picture control and passing its presses on.
#include "controls/Image.h"

#include <algorithm>
#include <cmath>

#include "controls/Skin.h"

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
        // A picture of the scale-2 set has two pixels per unit of the layout: laid one to one
        // on the pixels of a window at scale 2.
        const int scale = skinScale(m_picture);
        cr->save();
        if (scale != 1)
            cr->scale(1.0 / scale, 1.0 / scale);
        // Only the part being redrawn is converted for cairo: a button that changes its look
        // redraws its own square of the background, not the whole 980 x 700 picture, and no
        // picture-sized buffer is made and dropped at every hover.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cr->get_clip_extents(x1, y1, x2, y2);
        const int left = std::max(0, static_cast<int>(std::floor(x1)));
        const int top = std::max(0, static_cast<int>(std::floor(y1)));
        const int right = std::min(m_picture->get_width(), static_cast<int>(std::ceil(x2)));
        const int bottom = std::min(m_picture->get_height(), static_cast<int>(std::ceil(y2)));
        if (right > left && bottom > top) {
            auto part =
                Gdk::Pixbuf::create_subpixbuf(m_picture, left, top, right - left, bottom - top);
            Gdk::Cairo::set_source_pixbuf(cr, part, left, top);
            cr->paint();
        }
        cr->restore();
    }
    return true;
}

}  // namespace quendrix
