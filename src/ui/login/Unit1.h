// The login window, the main window of the client.
#pragma once

#include <gtkmm.h>

namespace quendrix {

class Application;
class IDialogs;

class TForm1 : public Gtk::Window {
public:
    TForm1(Application& application, IDialogs& dialogs);

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    void FormCreate();

    Application& m_application;
    IDialogs& m_dialogs;
};

}  // namespace quendrix
