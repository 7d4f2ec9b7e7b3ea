// The information window's controls, skin, channel clicks and close question.
#include "info/Unit2.h"

#include <string>
#include <vector>

#include "WindowTexts.h"
#include "browser/DownloadWindow.h"
#include "browser/PageShortcuts.h"
#include "browser/PageWindow.h"
#include "controls/Panel.h"
#include "controls/ReportError.h"
#include "controls/Skin.h"
#include "controls/SkinPictures.h"
#include "controls/SkinStyle.h"
#include "info/BrowserKeyboard.h"
#include "login/Unit1.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/WindowMove.h"
#include "protocol/Exchanges.h"
#include "protocol/ck.h"

namespace quendrix {

namespace {

// The channel names that the buttons' pictures carry.
constexpr const char* kChannelNames[10] = {"首页",     "行业资讯", "政策法规", "市场行情",
                                           "供求信息", "企业名录", "展会动态", "技术资料",
                                           "专题报道", "会员服务"};

}  // namespace

TForm2::TForm2(Application& application, IDialogs& dialogs, TForm1& loginWindow)
    : m_application(application), m_dialogs(dialogs), m_loginWindow(loginWindow)
{
    set_title("Quendrix信息窗口");
    set_decorated(false);
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    useSkinStyle(*this);
    info.setNoticeHandler([this](const std::string& text) { m_dialogs.showMessage(text); });
    createControls();
    FormCreate();
    // Moved to a monitor of another scale, the window takes the pictures made for it; the
    // selected channel stays selected.
    property_scale_factor().signal_changed().connect([this] {
        if (m_application.terminated())
            return;
        loadSkinPictures();
        for (int n = 0; n <= 9; ++n) {
            if (!channel(n).Checked())
                continue;
            try {
                channel(n).setNormalPic(m_pictures.get("bt" + std::to_string(n) + "2.png"));
            } catch (...) {
                reportError();
            }
        }
    });
}

TForm2::~TForm2()
{
    FormDestroy();
    // The hook must never reach a destroyed window.
    m_application.setMessageHook(nullptr);
}

void TForm2::createControls()
{
    add(client);
    client.set_size_request(980, 700);
    client.show();

    place(client, infoback, 0, 0, 980, 700);
    infoback.signal_mouse_down().connect(sigc::mem_fun(*this, &TForm2::infobackMouseDown));

    place(client, title, 32, 8, 257, 13);
    title.setColor(Gdk::RGBA("white"));
    title.setBold(true);

    for (int n = 1; n <= 9; ++n)
        place(client, channel(n), 30 + 94 * n, 24, 76, 75);
    place(client, min, 940, 1, 16, 14);
    min.setCursor(Gdk::LEFT_PTR);
    min.setAccessibleName("最小化");
    place(client, close, 960, 1, 16, 14);
    close.setCursor(Gdk::LEFT_PTR);
    close.setAccessibleName("关闭");
    place(client, bt0, 30, 24, 76, 75);
    min.signal_click().connect(sigc::mem_fun(*this, &TForm2::minClick));
    close.signal_click().connect(sigc::mem_fun(*this, &TForm2::closeClick));
    using Handler = void (TForm2::*)();
    static constexpr Handler kChannelHandlers[10] = {
        &TForm2::bt0Click, &TForm2::bt1Click, &TForm2::bt2Click, &TForm2::bt3Click,
        &TForm2::bt4Click, &TForm2::bt5Click, &TForm2::bt6Click, &TForm2::bt7Click,
        &TForm2::bt8Click, &TForm2::bt9Click};
    for (int n = 0; n <= 9; ++n)
        channel(n).signal_click().connect(sigc::mem_fun(*this, kChannelHandlers[n]));
    for (int n = 0; n <= 9; ++n) {
        channel(n).setCursor(Gdk::HAND2);
        channel(n).setAccessibleName(kChannelNames[n]);
        channel(n).setCheckable(true);
    }

    place(client, info.widget(), 9, 105, 962, 578);

    // The page first, then the channels in their row, then the window's own buttons.
    std::vector<Gtk::Widget*> chain{&info.widget()};
    for (int n = 0; n <= 9; ++n)
        chain.push_back(&channel(n));
    chain.push_back(&min);
    chain.push_back(&close);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    client.set_focus_chain(chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // Shown with no page to take it, the focus would land on a channel, and a key meant for
    // the page would press it: the window opens with nothing focused.
    signal_show().connect([this] {
        if (dynamic_cast<TImgBtn*>(get_focus()) != nullptr)
            unset_focus();
    });
}

void TForm2::FormCreate()
{
    // GTK paints every window through an off-screen buffer already. This window keeps its
    // own taskbar entry (the others skip the taskbar).
    set_skip_taskbar_hint(false);
    m_application.setMessageHook(sigc::mem_fun(*this, &TForm2::AppMessage));
    title.setCaption(kAppTitle);
    loadSkinPictures();
}

void TForm2::FormDestroy()
{
    activeobj.reset();
    // The page and download windows end with the information window.
    PageWindow::closeAll();
    DownloadWindow::closeAll();
}

void TForm2::loadSkinPictures()
{
    // Another scale, other files: the pictures decoded for the last one go.
    m_pictures = SkinPictures(get_scale_factor());
    SkinPictures& skin = m_pictures;
    try {
        infoback.setPicture(skin.get("infoback.png"));
        skin.loadButton(close, "close10.png", "close11.png");
        skin.loadButton(min, "min0.png", "min1.png");
        for (int n = 0; n <= 9; ++n) {
            const std::string stem = "bt" + std::to_string(n);
            skin.loadButton(channel(n), stem + "0.png", stem + "1.png");
        }
    } catch (const std::exception&) {
        m_dialogs.showMessage(kSkinFailed);
        m_application.terminate();
    }
}

void TForm2::noview()
{
    for (int n = 0; n <= 9; ++n)
        channel(n).setPicture(m_pictures.get("bt" + std::to_string(n) + "0.png"));
    for (int n = 0; n <= 9; ++n) {
        channel(n).setNormalPic(m_pictures.get("bt" + std::to_string(n) + "0.png"));
        channel(n).setChecked(false);
    }
}

void TForm2::channelClick(int n)
{
    // A picture or navigation error leaves the handler for the application's error box;
    // the steps after it do not run.
    noview();
    channel(n).setNormalPic(m_pictures.get("bt" + std::to_string(n) + "2.png"));
    channel(n).setChecked(true);
    info.Navigate(channelurl(n));
}

void TForm2::minClick()
{
    // Posted: the window minimises after the click has been handled.
    Glib::signal_idle().connect_once([this] { iconify(); });
}

void TForm2::closeClick()
{
    // The offline report is under way: the end follows it.
    if (m_loginWindow.loggingOut())
        return;
    if (!m_dialogs.confirm(*this, kExitQuestion, kExitCaption))
        return;
    m_loginWindow.hide();
    m_loginWindow.logout();
    m_application.terminate();
}

bool TForm2::on_delete_event(GdkEventAny*)
{
    closeClick();
    return true;
}

bool TForm2::AppMessage(GdkEvent* event)
{
    // The window's own shortcuts first, wherever its focus is; the page never sees them.
    if (event->type == GDK_KEY_PRESS && isOwnEvent(*event) && info.runShortcut(event->key))
        return true;
    return forwardBrowserMessage(&info, activeobj, event);
}

bool TForm2::isOwnEvent(const GdkEvent& event) const
{
    const auto own = get_window();
    return own && event.any.window != nullptr &&
           gdk_window_get_toplevel(event.any.window) == own->gobj();
}

void TForm2::infobackMouseDown(GdkEventButton* event)
{
    beginMove(*this, *event);
}

}  // namespace quendrix
