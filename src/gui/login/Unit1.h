// The login window, the main window of the client: login, the session's keep-alive, and the
// sign-up and password retrieval panels.
#pragma once

#include <gtkmm.h>

#include <string>

#include "controls/Image.h"
#include "controls/ImgBtn.h"
#include "controls/Label.h"
#include "controls/Panel.h"

namespace quendrix {

namespace rules {
struct Fault;
}

class Application;
class IDialogs;
class TForm2;

class TForm1 : public Gtk::Window {
public:
    // settingsFolder holds config.ini and url.ini; empty means the program's folder.
    TForm1(Application& application, IDialogs& dialogs, const std::string& settingsFolder = {});
    ~TForm1() override;

    // The information window that a login opens.
    void setInfoWindow(TForm2& infoWindow);

    // The window's controls, in the order of creation (later ones lie above).
    Gtk::Fixed client;  // the client area the controls are placed on
    TImage back;  // background picture; dragging it moves the window
    TLabel Label1;  // "记住密码", the visible caption of saveck
    TImgBtn login;  // starts the login
    TImgBtn getp;  // opens the password retrieval panel
    TImgBtn reg;  // opens the sign-up panel
    TImgBtn close;  // asks, then ends the program
    Gtk::Entry Umm;  // password, shown as "*"
    Gtk::Entry Uxm;  // user name
    Gtk::CheckButton saveck;  // remember the password
    TPanel regbox;  // sign-up panel, hidden at first
    TImage regback;  // its background picture
    TImgBtn regy;  // sends the sign-up
    TImgBtn regn;  // closes the sign-up panel
    Gtk::Entry rxm;  // new user name
    Gtk::Entry rmm;  // new password
    Gtk::Entry rmmok;  // the new password again
    Gtk::Entry rtel;  // telephone number; never shown, so it stays empty
    TPanel getpbox;  // password retrieval panel, hidden at first
    TImage getpback;  // its background picture
    TImgBtn getpy;  // sends the retrieval
    TImgBtn getpn;  // closes the retrieval panel
    Gtk::Entry gtel;  // telephone number of the account

    // Handlers, public so that the information window and tests can reach them.
    void backMouseDown(GdkEventButton* event);
    void FormCreate();
    void closeClick();
    void regClick();
    void regnClick();
    void regyClick();
    void postreg();
    bool rtelKeyPress(GdkEventKey* event);
    void loginClick();
    void checkuser();
    // The offline report; terminates the application when the service acknowledges it.
    void logout();
    bool keepTimer();
    void getpClick();
    void getpyClick();
    void getpnClick();

    // The keep-alive timer runs (set at a successful login, never stopped).
    bool keepEnabled() const { return m_keep.connected(); }
    // The offline report waits for its reply.
    bool loggingOut() const { return m_loggingOut; }

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    void createControls();
    void loadSkinPictures();
    void prewarmBrowser();
    bool warmupTick();
    // Shows a field rule's message and puts the focus on the field at fault.
    void showFault(const rules::Fault& fault);
    // Shows a panel; the retrieval panel stays above the sign-up panel, however they open.
    void showPanel(TPanel& panel);

    Application& m_application;
    IDialogs& m_dialogs;
    std::string m_settingsFolder;
    TForm2* m_infoWindow = nullptr;
    sigc::connection m_keep;
    sigc::connection m_warmup;
    // A login, sign-up or retrieval waits for its reply; the window answers meanwhile.
    bool m_waiting = false;
    bool m_loggingOut = false;
};

}  // namespace quendrix
