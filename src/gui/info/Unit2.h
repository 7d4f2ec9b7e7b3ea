// The information window: channel buttons over the embedded browser.
#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>

#include "browser/WebBrowser.h"
#include "controls/Image.h"
#include "controls/ImgBtn.h"
#include "controls/Label.h"
#include "controls/SkinPictures.h"

namespace quendrix {

class Application;
class IDialogs;
class TForm1;

class TForm2 : public Gtk::Window {
public:
    TForm2(Application& application, IDialogs& dialogs, TForm1& loginWindow);
    ~TForm2() override;

    // The window's controls, in the order of creation (later ones lie above).
    Gtk::Fixed client;  // the client area the controls are placed on
    TImage infoback;  // background picture; a press on it moves the window
    TLabel title;  // the title line
    TImgBtn bt1;  // bt1 to bt9: channels 1 to 9
    TImgBtn bt2;
    TImgBtn bt3;
    TImgBtn bt4;
    TImgBtn bt5;
    TImgBtn bt6;
    TImgBtn bt7;
    TImgBtn bt8;
    TImgBtn bt9;
    TImgBtn min;  // minimises the window
    TImgBtn close;  // asks, reports the user offline and ends the program
    TImgBtn bt0;  // channel 0, the start page (首页)
    WebBrowser info;  // shows the service's pages

    // The channel buttons by number.
    TImgBtn& channel(int n) { return *m_channels.at(static_cast<std::size_t>(n)); }

    // Handlers, bound in the layout.
    void FormCreate();
    void FormDestroy();
    void bt0Click() { channelClick(0); }
    void bt1Click() { channelClick(1); }
    void bt2Click() { channelClick(2); }
    void bt3Click() { channelClick(3); }
    void bt4Click() { channelClick(4); }
    void bt5Click() { channelClick(5); }
    void bt6Click() { channelClick(6); }
    void bt7Click() { channelClick(7); }
    void bt8Click() { channelClick(8); }
    void bt9Click() { channelClick(9); }
    void minClick();
    void closeClick();
    void infobackMouseDown(GdkEventButton* event);

    // All channel buttons back to their normal pictures.
    void noview();
    // The application-wide hook: hands the browser's events to it.
    bool AppMessage(GdkEvent* event);

    // The browser's accelerator object, once the hook has obtained it.
    std::shared_ptr<IInPlaceActiveObject> activeobj;

protected:
    // A system close (Alt+F4) asks as the close button does.
    bool on_delete_event(GdkEventAny* event) override;

private:
    void createControls();
    // Whether an event belongs to this window (the hook sees every window's).
    bool isOwnEvent(const GdkEvent& event) const;
    void loadSkinPictures();
    // The ten channel handlers differ only in their number.
    void channelClick(int n);

    Application& m_application;
    IDialogs& m_dialogs;
    TForm1& m_loginWindow;
    // Each picture decoded once for the window's life: a click swaps pictures already in
    // memory. A selected picture is read at its channel's first click, and a file that is
    // missing by then stops that click as a failed load does.
    SkinPictures m_pictures;
    std::array<TImgBtn*, 10> m_channels{&bt0, &bt1, &bt2, &bt3, &bt4, &bt5, &bt6, &bt7, &bt8, &bt9};
};

}  // namespace quendrix
