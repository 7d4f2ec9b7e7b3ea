#include "ui/login/Unit1.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "protocol/ck.h"

namespace quendrix {

TForm1::TForm1(Application& application, IDialogs& dialogs)
    : m_application(application), m_dialogs(dialogs)
{
    set_title(appTitle);
    set_decorated(false);
    set_resizable(false);
    set_size_request(890, 560);
    set_position(Gtk::WIN_POS_CENTER);
    FormCreate();
}

void TForm1::FormCreate() {}

bool TForm1::on_delete_event(GdkEventAny*)
{
    // Closing the main window by the system ends the program, without confirmation.
    m_application.terminate();
    return true;
}

}  // namespace quendrix
