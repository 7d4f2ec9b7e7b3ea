/*
 * Builds the information window: undecorated, not resizable, 980 by 700, centred, then runs
 * FormCreate, which does nothing.
 */
#include "ui/info/Unit2.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "ui/login/Unit1.h"

namespace quendrix {

TForm2::TForm2(Application& application, IDialogs& dialogs, TForm1& loginWindow)
    : m_application(application), m_dialogs(dialogs), m_loginWindow(loginWindow)
{
    set_title("Quendrix信息窗口");
    set_decorated(false);
    set_resizable(false);
    // With resizing off, the requested size is the window's size.
    set_size_request(980, 700);
    set_position(Gtk::WIN_POS_CENTER);
    FormCreate();
}

void TForm2::FormCreate() {}

}  // namespace quendrix
