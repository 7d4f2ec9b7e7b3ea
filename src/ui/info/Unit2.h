// The information window: channel buttons over the embedded browser.
#pragma once

#include <gtkmm.h>

#include <array>

#include "platform/WebBrowser.h"
#include "ui/controls/Image.h"
#include "ui/controls/ImgBtn.h"
#include "ui/controls/Label.h"

namespace quendrix {

class Application;
class IDialogs;
class TForm1;

class TForm2 : public Gtk::Window {
public:
    TForm2(Application& application, IDialogs& dialogs, TForm1& loginWindow);
    ~TForm2() override;

    // The window's controls, in the order of creation (later ones lie above).
    Gtk::Fixed client;
    TImage infoback;
    TLabel title;
    TImgBtn bt1;
    TImgBtn bt2;
    TImgBtn bt3;
    TImgBtn bt4;
    TImgBtn bt5;
    TImgBtn bt6;
    TImgBtn bt7;
    TImgBtn bt8;
    TImgBtn bt9;
    TImgBtn min;
    TImgBtn close;
    TImgBtn bt0;
    WebBrowser info;

    // The channel buttons by number.
    TImgBtn& channel(int n) { return *m_channels.at(static_cast<std::size_t>(n)); }

    void FormCreate();
    void infobackMouseDown(GdkEventButton* event);

private:
    void createControls();
    void loadSkinPictures();

    Application& m_application;
    IDialogs& m_dialogs;
    TForm1& m_loginWindow;
    std::array<TImgBtn*, 10> m_channels{&bt0, &bt1, &bt2, &bt3, &bt4, &bt5, &bt6, &bt7, &bt8, &bt9};
};

}  // namespace quendrix
