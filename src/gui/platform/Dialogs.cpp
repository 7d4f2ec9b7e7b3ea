// The message boxes the windows show, and the one modal path of every dialog the client opens.
#include "platform/Dialogs.h"

#include "platform/Application.h"

namespace quendrix {

// Without an application object the dialog runs in its own loop, so a termination cannot end it
// and queued user input is not dropped.
int runModalDialog(Gtk::Dialog& dialog)
{
    if (Application* application = Application::instance())
        return application->runModal(dialog);
    return dialog.run();
}

void GtkDialogs::showMessage(const std::string& text)
{
    // The same box as showNotice, with the title set through Application::setTitle as its caption.
    showNotice(text, m_application.title());
}

void GtkDialogs::showNotice(const std::string& text, const std::string& caption)
{
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    box.set_title(caption);
    // With no visible normal window to place it over, the box is centred on the screen instead.
    if (Gtk::Window* owner = m_application.activeWindow())
        box.set_transient_for(*owner);
    else
        box.set_position(Gtk::WIN_POS_CENTER);
    m_application.runModal(box);
}

bool GtkDialogs::confirm(Gtk::Window& owner, const std::string& text, const std::string& caption)
{
    Gtk::MessageDialog box(owner, text, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK_CANCEL, true);
    box.set_title(caption);
    box.set_default_response(Gtk::RESPONSE_OK);
    // Cancel, Escape, closing the box and a termination all give something other than RESPONSE_OK,
    // so each of them counts as false.
    return m_application.runModal(box) == Gtk::RESPONSE_OK;
}

}  // namespace quendrix
