// Program entry: one instance per user, the two windows, the message loop.
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "net/InstanceGuard.h"
#include "protocol/ck.h"
#include "info/Unit2.h"
#include "login/Unit1.h"

int main(int argc, char** argv)
{
    using namespace quendrix;

    // Pango reads the fontconfig setup on a thread of its own once the font map exists; made
    // first, that runs beside the toolkit's start instead of holding up the first text field.
    pango_cairo_font_map_get_default();
    // A Wayland compositor matches the windows to the desktop entry (and its icon) by this id,
    // an X11 desktop by their class. The name goes before the toolkit starts, which would take
    // the file's name; the class after, which the toolkit's start sets from the name.
    g_set_prgname(QUENDRIX_APP_ID);
    Application application(argc, argv);
    gdk_set_program_class(QUENDRIX_APP_ID);
    application.setTitle(kAppTitle);
    GtkDialogs dialogs(application);

    const InstanceGuard guard(kAppTitle);
    if (guard.alreadyExists()) {
        // Nothing is read or written and the running instance is left alone.
        dialogs.showNotice("你已经开启一个登录窗口", "友情提示");
        return 0;
    }

    TForm1 loginWindow(application, dialogs);
    TForm2 infoWindow(application, dialogs, loginWindow);
    loginWindow.setInfoWindow(infoWindow);
    application.run(loginWindow);
    return 0;
}
