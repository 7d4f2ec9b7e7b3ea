// The message boxes the windows show; an interface so that tests can answer them.
#pragma once

#include <gtkmm.h>

#include <string>

namespace quendrix {

class Application;

// Runs a dialog that the client opens (a file chooser, the print dialog) through the
// application's modal path, which the end of the program closes; Gtk::RESPONSE_NONE when it
// ended that way. Without an application object (tests of the browser alone), its own loop.
int runModalDialog(Gtk::Dialog& dialog);

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // The application's simple message box: modal, no icon, one OK button, the
    // application title as caption.
    virtual void showMessage(const std::string& text) = 0;
    // The same with a caption of its own.
    virtual void showNotice(const std::string& text, const std::string& caption) = 0;
    // OK and Cancel with the information icon, OK the default, Escape cancels.
    // True for OK.
    virtual bool confirm(Gtk::Window& owner, const std::string& text,
                         const std::string& caption) = 0;
};

class GtkDialogs : public IDialogs {
public:
    explicit GtkDialogs(Application& application) : m_application(application) {}

    void showMessage(const std::string& text) override;
    void showNotice(const std::string& text, const std::string& caption) override;
    bool confirm(Gtk::Window& owner, const std::string& text, const std::string& caption) override;

private:
    Application& m_application;
};

}  // namespace quendrix
