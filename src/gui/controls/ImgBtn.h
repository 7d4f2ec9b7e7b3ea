// The picture button: normal, hover and pressed pictures that follow the mouse.
#pragma once

#include <string>

#include "controls/Image.h"

namespace quendrix {

class TImgBtn : public TImage {
public:
    TImgBtn();
    ~TImgBtn() override;

    // The left button went down on the button and has not been released yet.
    bool Pressed() const { return m_pressed; }
    // The pointer is over the button.
    bool Inside() const { return m_inside; }

    // The three state pictures. Writing one changes only that picture: what is displayed
    // changes at the next mouse transition.
    const Glib::RefPtr<Gdk::Pixbuf>& MouseEnterPic() const { return m_mouseEnterPic; }
    const Glib::RefPtr<Gdk::Pixbuf>& MouseDownPic() const { return m_mouseDownPic; }
    const Glib::RefPtr<Gdk::Pixbuf>& NormalPic() const { return m_normalPic; }
    void setMouseEnterPic(const Glib::RefPtr<Gdk::Pixbuf>& picture);
    void setMouseDownPic(const Glib::RefPtr<Gdk::Pixbuf>& picture);
    void setNormalPic(const Glib::RefPtr<Gdk::Pixbuf>& picture);

    // The name assistive technologies read for the button (its label in the picture).
    void setAccessibleName(const std::string& name);

    // A button that stands for one of a set (a channel) is checkable; the checked one is the
    // set's current choice, which its pictures show. Told to assistive technology only.
    bool Checkable() const { return m_checkable; }
    bool Checked() const { return m_checked; }
    void setCheckable(bool checkable);
    void setChecked(bool checked);

protected:
    bool on_enter_notify_event(GdkEventCrossing* event) override;
    bool on_leave_notify_event(GdkEventCrossing* event) override;
    void mouseDown(GdkEventButton* event) override;
    void mouseUp(GdkEventButton* event) override;
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    bool m_pressed = false;
    bool m_inside = false;
    bool m_checkable = false;
    bool m_checked = false;
    Glib::RefPtr<Gdk::Pixbuf> m_mouseEnterPic;
    Glib::RefPtr<Gdk::Pixbuf> m_mouseDownPic;
    Glib::RefPtr<Gdk::Pixbuf> m_normalPic;
};

}  // namespace quendrix
