// A windowless control drawn onto its parent, with an input window of its own so that it
// takes the pointer events over its area, as a graphic control does.
#pragma once

#include <gtkmm.h>

namespace quendrix {

class TGraphicControl : public Gtk::Widget {
public:
    using MouseSignal = sigc::signal<void, GdkEventButton*>;

    TGraphicControl();
    ~TGraphicControl() override;

    // Raised with every button press and release on the control, any button.
    MouseSignal& signal_mouse_down() { return m_mouseDown; }
    MouseSignal& signal_mouse_up() { return m_mouseUp; }
    // Raised when the left button, pressed on the control, is released over it; before
    // the control's own release handling.
    sigc::signal<void>& signal_click() { return m_click; }
    // A click from the keyboard or assistive technology: what a mouse click does, refused
    // (false) where the mouse could not click either, on a hidden or disabled control.
    bool click();

    void setCursor(Gdk::CursorType type);
    // The window that receives the control's events; null until realized.
    Glib::RefPtr<Gdk::Window> inputWindow() const { return m_input; }

protected:
    // The press and release handling that subclasses extend; the base raises the events.
    virtual void mouseDown(GdkEventButton* event);
    virtual void mouseUp(GdkEventButton* event);

    void on_realize() override;
    void on_unrealize() override;
    void on_map() override;
    void on_unmap() override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;

private:
    void applyCursor();
    void raiseClick();

    Glib::RefPtr<Gdk::Window> m_input;
    bool m_hasCursor = false;
    Gdk::CursorType m_cursor = Gdk::ARROW;
    bool m_clicked = false;
    MouseSignal m_mouseDown;
    MouseSignal m_mouseUp;
    sigc::signal<void> m_click;
};

}  // namespace quendrix
