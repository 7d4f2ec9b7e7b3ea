// The windowless control's input window, pointer and drawing.
#include "controls/GraphicControl.h"

#include "controls/ReportError.h"

namespace quendrix {

TGraphicControl::TGraphicControl() : Glib::ObjectBase("TGraphicControl")
{
    set_has_window(false);
}

TGraphicControl::~TGraphicControl()
{
    // Destroyed while still realized: the toolkit no longer calls on_unrealize here.
    if (m_input) {
        gtk_widget_unregister_window(gobj(), m_input->gobj());
        gdk_window_destroy(m_input->gobj());
    }
}

void TGraphicControl::setCursor(Gdk::CursorType type)
{
    m_hasCursor = true;
    m_cursor = type;
    applyCursor();
}

void TGraphicControl::applyCursor()
{
    if (m_input && m_hasCursor)
        m_input->set_cursor(Gdk::Cursor::create(m_input->get_display(), m_cursor));
}

void TGraphicControl::mouseDown(GdkEventButton* event)
{
    m_mouseDown.emit(event);
}

void TGraphicControl::mouseUp(GdkEventButton* event)
{
    m_mouseUp.emit(event);
}

void TGraphicControl::on_realize()
{
    set_realized();
    set_window(get_parent_window());

    const Gtk::Allocation allocation = get_allocation();
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.x = allocation.get_x();
    attributes.y = allocation.get_y();
    attributes.width = allocation.get_width();
    attributes.height = allocation.get_height();
    attributes.event_mask = static_cast<int>(get_events()) | GDK_BUTTON_PRESS_MASK |
                            GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
    m_input = Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y);
    // The one reference that gdk_window_new gives belongs to the window tree and goes with
    // gdk_window_destroy; this pointer holds a reference of its own.
    m_input->reference();
    register_window(m_input);
    applyCursor();
}

void TGraphicControl::on_unrealize()
{
    if (m_input) {
        unregister_window(m_input);
        gdk_window_destroy(m_input->gobj());
        m_input.reset();
    }
    Gtk::Widget::on_unrealize();
}

void TGraphicControl::on_map()
{
    Gtk::Widget::on_map();
    // Shown raised: controls mapped later lie above those mapped before, as created.
    if (m_input)
        m_input->show();
}

void TGraphicControl::on_unmap()
{
    if (m_input)
        m_input->hide();
    Gtk::Widget::on_unmap();
}

void TGraphicControl::on_size_allocate(Gtk::Allocation& allocation)
{
    set_allocation(allocation);
    if (m_input)
        m_input->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                             allocation.get_height());
}

bool TGraphicControl::click()
{
    if (!get_mapped() || !is_sensitive())
        return false;
    raiseClick();
    return true;
}

void TGraphicControl::raiseClick()
{
    // A failing click handler is reported; the caller's handling still completes.
    try {
        m_click.emit();
    } catch (...) {
        reportError();
    }
}

bool TGraphicControl::on_button_press_event(GdkEventButton* event)
{
    if (event->type == GDK_BUTTON_PRESS) {
        if (event->button == 1)
            m_clicked = true;
        mouseDown(event);
    } else if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
        // The second press of a double click has already been handled as a press; the
        // double click itself gives no second click.
        m_clicked = false;
    }
    return true;
}

bool TGraphicControl::on_button_release_event(GdkEventButton* event)
{
    if (event->button == 1 && m_clicked) {
        m_clicked = false;
        const Gtk::Allocation allocation = get_allocation();
        if (event->x >= 0 && event->y >= 0 && event->x < allocation.get_width() &&
            event->y < allocation.get_height()) {
            raiseClick();
        }
    }
    mouseUp(event);
    return true;
}

}  // namespace quendrix
