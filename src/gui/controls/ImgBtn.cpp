#include "controls/ImgBtn.h"

namespace quendrix {

TImgBtn::TImgBtn() : Glib::ObjectBase("TImgBtn")
{
    set_size_request(50, 50);
    setTransparent(true);
    if (auto accessible = get_accessible())
        accessible->set_role(Atk::ROLE_PUSH_BUTTON);
}

TImgBtn::~TImgBtn() = default;

// Writing a state picture repaints, but the display changes only at a transition.
void TImgBtn::setMouseEnterPic(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    m_mouseEnterPic = picture;
    queue_draw();
}

void TImgBtn::setMouseDownPic(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    m_mouseDownPic = picture;
    queue_draw();
}

void TImgBtn::setNormalPic(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    m_normalPic = picture;
    queue_draw();
}

void TImgBtn::setAccessibleName(const std::string& name)
{
    if (auto accessible = get_accessible())
        accessible->set_name(name);
}

bool TImgBtn::on_enter_notify_event(GdkEventCrossing*)
{
    setPicture(m_pressed ? m_mouseDownPic : m_mouseEnterPic);
    m_inside = true;
    return true;
}

bool TImgBtn::on_leave_notify_event(GdkEventCrossing*)
{
    setPicture(m_normalPic);
    m_inside = false;
    return true;
}

void TImgBtn::mouseDown(GdkEventButton* event)
{
    TImage::mouseDown(event);
    if (event->button == 1) {
        m_pressed = true;
        setPicture(m_mouseDownPic);
    }
}

void TImgBtn::mouseUp(GdkEventButton* event)
{
    TImage::mouseUp(event);
    if (event->button == 1) {
        m_pressed = false;
        if (m_inside)
            setPicture(m_mouseEnterPic);
    }
}

}  // namespace quendrix
