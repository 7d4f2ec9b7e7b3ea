// The information window: channel buttons over the embedded browser.
#pragma once

#include <gtkmm.h>

namespace quendrix {

class Application;
class IDialogs;
class TForm1;

class TForm2 : public Gtk::Window {
public:
    TForm2(Application& application, IDialogs& dialogs, TForm1& loginWindow);

private:
    void FormCreate();

    Application& m_application;
    IDialogs& m_dialogs;
    TForm1& m_loginWindow;
};

}  // namespace quendrix
