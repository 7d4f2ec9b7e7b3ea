// The picture button's states, its click and what assistive technology reads of it.
#include "controls/ImgBtn.h"

#include <vector>

#include "controls/ImgBtnAccessible.h"

namespace quendrix {

TImgBtn::TImgBtn() : Glib::ObjectBase("TImgBtn")
{
    set_size_request(50, 50);
    setTransparent(true);
    // Reached with Tab after the fields of its window, pressed with Space or Enter; a mouse
    // click still leaves the focus where it was.
    set_can_focus(true);
    // The class is this control's own; its accessible must be set before the first is made.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), imgBtnAccessibleType());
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

void TImgBtn::setCheckable(bool checkable)
{
    m_checkable = checkable;
}

void TImgBtn::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    if (auto accessible = get_accessible()) {
        atk_object_notify_state_change(accessible->gobj(), ATK_STATE_CHECKED, checked);
        atk_object_notify_state_change(accessible->gobj(), ATK_STATE_SELECTED, checked);
    }
}

bool TImgBtn::on_key_press_event(GdkEventKey* event)
{
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool press = event->keyval == GDK_KEY_space || event->keyval == GDK_KEY_Return ||
                       event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
    if (!press || modifiers != 0)
        return false;
    click();
    return true;
}

bool TImgBtn::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    TImage::on_draw(cr);
    if (has_focus()) {
        // The focus mark: a dotted frame just inside the edge, the white of the skin's
        // lettering between dark dots, so that it shows on the blue and on light faces alike.
        const double inset = 1.5;
        cr->save();
        cr->set_line_width(1);
        cr->set_dash(std::vector<double>{1, 1}, 0);
        cr->rectangle(inset, inset, get_allocated_width() - 2 * inset,
                      get_allocated_height() - 2 * inset);
        cr->set_source_rgba(0, 0, 0, 0.6);
        cr->stroke_preserve();
        cr->set_dash(std::vector<double>{1, 1}, 1);
        cr->set_source_rgb(1, 1, 1);
        cr->stroke();
        cr->restore();
    }
    return true;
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
