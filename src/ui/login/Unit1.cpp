#include "ui/login/Unit1.h"

#include <cairomm/cairomm.h>
#include <malloc.h>

#include "platform/Application.h"
#include "platform/CurlOnDemand.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/WebBrowser.h"
#include "protocol/Exchanges.h"
#include "protocol/TextCodec.h"
#include "protocol/ck.h"
#include "settings/Settings.h"
#include "ui/WindowTexts.h"
#include "ui/controls/BusyCursor.h"
#include "ui/controls/Panel.h"
#include "ui/controls/ReportError.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinPictures.h"
#include "ui/controls/SkinStyle.h"
#include "ui/info/Unit2.h"

namespace quendrix {

namespace {

constexpr char kEmptyLogin[] = "用户名和密码不能为空";
constexpr char kBarInLogin[] = "用户名和密码不能包含字符|";
constexpr char kInvalidReply[] = "服务器返回非法信息,请关闭重试!";
constexpr char kConnectFailed[] = "服务器连接失败,请关闭重试!";
constexpr char kDataError[] = "数据异常,请退出重新登录!";
constexpr char kBadName[] = "请正确填写姓名,长度为2-5个汉字";
constexpr char kBadPassword[] = "请正确填写密码,长度为6-16个字符";
constexpr char kPasswordsDiffer[] = "两次密码输入不一致,请重新填写";
constexpr char kBarInSignUp[] = "姓名和密码不能包含字符|";
constexpr char kSignUpFailed[] = "服务器连接失败,请稍候再次提交注册或联系客服!";
constexpr char kBadTelephone[] = "请正确填写电话号码,长度为7-11个数字";
constexpr char kBarInTelephone[] = "电话号码不能包含字符|";

constexpr std::chrono::milliseconds kKeepInterval{30000};
constexpr int kWarmupTick = 20;
constexpr std::chrono::milliseconds kWarmupPause{150};

// The field separator of every request; the service would read the fields shifted.
bool hasBar(const Gtk::Entry& entry)
{
    return entry.get_text().find('|') != Glib::ustring::npos;
}

std::size_t byteLength(const Gtk::Entry& entry)
{
    return gbkByteLength(entry.get_text().raw());
}

void prepareButton(TImgBtn& button, const std::string& name, Gdk::CursorType cursor)
{
    button.setCursor(cursor);
    button.setAccessibleName(name);
}

// The login's fields have no length check of their own, yet the cipher takes at most 65535
// UTF-16 units and the enciphered list travels in the URL, which servers commonly cap at 8 KB.
// No name or password comes near this; a pasted page of text is cut instead of failing.
constexpr int kLoginFieldMaxLength = 255;

void prepareEdit(Gtk::Entry& edit, const std::string& name, bool password)
{
    edit.set_has_frame(false);
    edit.set_width_chars(0);
    if (password) {
        edit.set_visibility(false);
        edit.set_invisible_char('*');
    }
    if (auto accessible = edit.get_accessible())
        accessible->set_name(name);
}

// The window's own 32 x 32 icon: a blue tile with a white Q.
Glib::RefPtr<Gdk::Pixbuf> drawIcon()
{
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 32, 32);
    auto cr = Cairo::Context::create(surface);
    const double r = 6;
    cr->begin_new_sub_path();
    cr->arc(32 - r, r, r, -M_PI / 2, 0);
    cr->arc(32 - r, 32 - r, r, 0, M_PI / 2);
    cr->arc(r, 32 - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    auto gradient = Cairo::LinearGradient::create(0, 0, 0, 32);
    gradient->add_color_stop_rgb(0, 0.25, 0.55, 0.90);
    gradient->add_color_stop_rgb(1, 0.08, 0.27, 0.60);
    cr->set_source(gradient);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(3.5);
    cr->arc(15, 15, 8.5, 0, 2 * M_PI);
    cr->stroke();
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->move_to(18, 18);
    cr->line_to(25, 25);
    cr->stroke();
    return Gdk::Pixbuf::create(surface, 0, 0, 32, 32);
}

}  // namespace

TForm1::TForm1(Application& application, IDialogs& dialogs, const std::string& settingsFolder)
    : m_application(application), m_dialogs(dialogs), m_settingsFolder(settingsFolder)
{
    set_title(appTitle);
    set_decorated(false);
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    set_icon(drawIcon());
    // The pointer moving over the window is the first sign of a user (see setInfoWindow).
    add_events(Gdk::POINTER_MOTION_MASK);
    useSkinStyle(*this);
    createControls();
    FormCreate();
}

TForm1::~TForm1()
{
    m_keep.disconnect();
    m_warmup.disconnect();
}

void TForm1::setInfoWindow(TForm2& infoWindow)
{
    m_infoWindow = &infoWindow;
    // The page after a login need not wait for WebKit and its processes to start, and a login
    // window left alone need not hold them: they start once the user is there.
    m_application.callOnFirstInput(sigc::mem_fun(*this, &TForm1::prewarmBrowser));
}

void TForm1::prewarmBrowser()
{
    // The login's exchange will want libcurl too.
    preloadCurl();
    WebBrowser::PreloadEngine();
    m_warmup.disconnect();
    m_warmup =
        Glib::signal_timeout().connect(sigc::mem_fun(*this, &TForm1::warmupTick), kWarmupTick);
}

bool TForm1::warmupTick()
{
    // Making the view holds the window for some 30 ms: it waits for WebKit's load and for a
    // pause in the user's typing or dragging.
    if (!WebBrowser::PreloadEngine() || m_application.inputWithin(kWarmupPause))
        return true;
    if (m_infoWindow != nullptr)
        m_infoWindow->info.Prewarm();
    return false;
}

void TForm1::createControls()
{
    add(client);
    client.set_size_request(890, 560);
    client.show();

    place(client, back, 0, 0, 890, 560);
    back.signal_mouse_down().connect(sigc::mem_fun(*this, &TForm1::backMouseDown));

    place(client, Label1, 354, 326, 63, 13);
    Label1.setCaption("记住密码");
    Label1.setColor(Gdk::RGBA("white"));

    place(client, login, 485, 255, 74, 57);
    prepareButton(login, "登录", Gdk::HAND2);
    login.signal_click().connect(sigc::mem_fun(*this, &TForm1::loginClick));
    place(client, getp, 560, 255, 83, 57);
    prepareButton(getp, "找回密码", Gdk::HAND2);
    getp.signal_click().connect(sigc::mem_fun(*this, &TForm1::getpClick));
    place(client, reg, 336, 456, 238, 41);
    prepareButton(reg, "注册新用户", Gdk::HAND2);
    reg.signal_click().connect(sigc::mem_fun(*this, &TForm1::regClick));
    place(client, close, 861, 4, 26, 26);
    prepareButton(close, "关闭", Gdk::LEFT_PTR);
    close.signal_click().connect(sigc::mem_fun(*this, &TForm1::closeClick));

    place(client, Umm, 331, 291, 140, 16);
    prepareEdit(Umm, "密码", true);
    Umm.set_max_length(kLoginFieldMaxLength);
    Umm.signal_activate().connect(sigc::mem_fun(*this, &TForm1::loginClick));
    place(client, Uxm, 331, 260, 140, 16);
    prepareEdit(Uxm, "用户名", false);
    Uxm.set_max_length(kLoginFieldMaxLength);
    Uxm.signal_activate().connect(sigc::mem_fun(*this, &TForm1::loginClick));

    // The caption is cut off at the box's width; Label1 shows it instead.
    saveck.set_label("记住密码");
    if (Gtk::Widget* caption = saveck.get_child()) {
        caption->hide();
        caption->set_no_show_all(true);
    }
    place(client, saveck, 331, 326, 13, 13);

    // Panels have windows of their own, so that they lie over the pictures.
    client.put(regbox, 150, 173);
    regbox.set_size_request(600, 230);
    place(regbox, regback, 0, 0, 600, 230);
    place(regbox, regy, 355, 188, 66, 35);
    prepareButton(regy, "确定", Gdk::HAND2);
    regy.signal_click().connect(sigc::mem_fun(*this, &TForm1::regyClick));
    place(regbox, regn, 424, 188, 66, 35);
    prepareButton(regn, "取消", Gdk::HAND2);
    regn.signal_click().connect(sigc::mem_fun(*this, &TForm1::regnClick));
    place(regbox, rxm, 365, 52, 115, 16);
    prepareEdit(rxm, "姓名", false);
    place(regbox, rmm, 365, 96, 115, 16);
    prepareEdit(rmm, "密码", true);
    place(regbox, rmmok, 365, 141, 115, 16);
    prepareEdit(rmmok, "确认密码", true);
    for (Gtk::Entry* edit : {&rxm, &rmm, &rmmok})
        edit->signal_activate().connect(sigc::mem_fun(*this, &TForm1::regyClick));
    // Nothing ever shows the telephone field, so its text stays empty.
    regbox.put(rtel, 365, 164);
    rtel.set_size_request(115, 16);
    prepareEdit(rtel, "电话号码", false);
    rtel.set_max_length(11);
    rtel.set_no_show_all(true);
    rtel.signal_key_press_event().connect(sigc::mem_fun(*this, &TForm1::rtelKeyPress), false);

    client.put(getpbox, 300, 173);
    getpbox.set_size_request(275, 230);
    place(getpbox, getpback, 0, 0, 275, 230);
    place(getpbox, getpy, 60, 175, 66, 35);
    prepareButton(getpy, "确定", Gdk::HAND2);
    getpy.signal_click().connect(sigc::mem_fun(*this, &TForm1::getpyClick));
    place(getpbox, getpn, 140, 175, 66, 35);
    prepareButton(getpn, "取消", Gdk::HAND2);
    getpn.signal_click().connect(sigc::mem_fun(*this, &TForm1::getpnClick));
    place(getpbox, gtel, 112, 70, 115, 16);
    prepareEdit(gtel, "手机号码", false);
    gtel.signal_activate().connect(sigc::mem_fun(*this, &TForm1::getpyClick));

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    client.set_focus_chain({&saveck, &regbox, &Umm, &Uxm, &getpbox});
    regbox.set_focus_chain({&rxm, &rmm, &rmmok, &rtel});
    getpbox.set_focus_chain({&gtel});
    G_GNUC_END_IGNORE_DEPRECATIONS
    // Focus set before the window shows does not survive its showing; set it once shown.
    signal_map().connect([this] {
        if (get_focus() == nullptr || get_focus() == &saveck)
            saveck.grab_focus();
    });
    saveck.grab_focus();
}

void TForm1::backMouseDown(GdkEventButton* event)
{
    begin_move_drag(static_cast<int>(event->button), static_cast<int>(event->x_root),
                    static_cast<int>(event->y_root), event->time);
}

void TForm1::FormCreate()
{
    // An error here ends the steps: it is reported, no skin is loaded, the window still opens.
    try {
        if (m_settingsFolder.empty()) {
            setpaths();
        } else {
            cfgfile = m_settingsFolder + "/config.ini";
            urlfile = m_settingsFolder + "/url.ini";
        }
        machineid = getmachineid();
        const ConfigResult config = readconfig();
        if (config.remembered) {
            Uxm.set_text(config.user);
            Umm.set_text(config.password);
            saveck.set_active(true);
        }
        for (const std::string& problem : config.problems)
            m_dialogs.showMessage(problem);
    } catch (...) {
        reportError();
        return;
    }
    loadSkinPictures();
}

void TForm1::loadSkinPictures()
{
    try {
        SkinPictures skin;
        back.setPicture(skin.get("back.png"));
        regback.setPicture(skin.get("regback.png"));
        skin.loadButton(close, "close00.png", "close01.png");
        skin.loadButton(login, "login0.png", "login1.png");
        skin.loadButton(getp, "getp0.png", "getp1.png");
        skin.loadButton(reg, "reg0.png", "reg1.png");
        skin.loadButton(regy, "regy0.png", "regy1.png");
        skin.loadButton(regn, "regn0.png", "regn1.png");
        getpback.setPicture(skin.get("getpback.png"));
        skin.loadButton(getpy, "regy0.png", "regy1.png");
        skin.loadButton(getpn, "regn0.png", "regn1.png");
    } catch (const std::exception&) {
        m_dialogs.showMessage(kSkinFailed);
        m_application.terminate();
    }
}

void TForm1::closeClick()
{
    // Nobody is logged in while this window shows, so there is nothing to report.
    if (m_dialogs.confirm(*this, kExitQuestion, kExitCaption))
        m_application.terminate();
}

void TForm1::showPanel(TPanel& panel)
{
    panel.show();
    // Showing raises a panel's window; the one created later must stay on top.
    if (getpbox.get_mapped())
        getpbox.get_window()->raise();
}

void TForm1::regClick()
{
    showPanel(regbox);
}

void TForm1::regnClick()
{
    regbox.hide();
}

void TForm1::regyClick()
{
    const std::size_t name = byteLength(rxm);
    if (name < 2 || name > 10) {
        m_dialogs.showMessage(kBadName);
        rxm.grab_focus();
        return;
    }
    const std::size_t password = byteLength(rmm);
    if (password < 6 || password > 16) {
        m_dialogs.showMessage(kBadPassword);
        rmm.grab_focus();
        return;
    }
    // Code unit for code unit: ustring's comparison collates, and would take full-width
    // digits for the ASCII ones that the service then stores.
    if (rmm.get_text().raw() != rmmok.get_text().raw()) {
        m_dialogs.showMessage(kPasswordsDiffer);
        rmm.grab_focus();
        return;
    }
    if (hasBar(rxm) || hasBar(rmm)) {
        m_dialogs.showMessage(kBarInSignUp);
        (hasBar(rxm) ? rxm : rmm).grab_focus();
        return;
    }
    postreg();
}

void TForm1::postreg()
{
    Reply reply;
    {
        BusyCursor busy;
        reply = regquery(rxm.get_text(), rmm.get_text(), rtel.get_text());
    }
    switch (reply.outcome) {
        case Outcome::accepted:
            m_dialogs.showMessage(reply.message);
            Uxm.set_text(rxm.get_text());
            Umm.set_text(rmm.get_text());
            regbox.hide();
            break;
        case Outcome::declined:
            m_dialogs.showMessage(reply.message);
            break;
        case Outcome::failed:
            m_dialogs.showMessage(kSignUpFailed);
            break;
        default:
            break;
    }
}

bool TForm1::rtelKeyPress(GdkEventKey* event)
{
    const guint32 c = gdk_keyval_to_unicode(event->keyval);
    // Keys that type no character (arrows, Delete, Tab moving on) are not filtered.
    if (c == 0 || event->keyval == GDK_KEY_BackSpace || event->keyval == GDK_KEY_Return ||
        event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_Tab ||
        event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_Delete ||
        event->keyval == GDK_KEY_KP_Delete)
        return false;
    const bool allowed = c == '.' || (c >= '0' && c <= '9');
    return !allowed;
}

void TForm1::loginClick()
{
    if (Uxm.get_text().empty() || Umm.get_text().empty()) {
        m_dialogs.showMessage(kEmptyLogin);
        (Uxm.get_text().empty() ? Uxm : Umm).grab_focus();
        return;
    }
    if (hasBar(Uxm) || hasBar(Umm)) {
        m_dialogs.showMessage(kBarInLogin);
        (hasBar(Uxm) ? Uxm : Umm).grab_focus();
        return;
    }
    if (saveck.get_active()) {
        // Saved before the request, whatever the service then answers. The keyring may take
        // seconds, or wait for the user to unlock it; the pointer is back before any error box.
        try {
            BusyCursor busy;
            savelogin(Uxm.get_text(), Umm.get_text());
        } catch (...) {
            reportError();
            return;
        }
    }
    checkuser();
}

void TForm1::checkuser()
{
    LoginReply reply;
    {
        BusyCursor busy;
        reply = loginquery(Uxm.get_text(), Umm.get_text());
    }
    switch (reply.outcome) {
        case Outcome::accepted:
            break;
        case Outcome::unverified:
            m_dialogs.showMessage(kInvalidReply);
            return;
        case Outcome::refused:
            m_dialogs.showMessage(reply.message);
            return;
        case Outcome::failed:
            m_dialogs.showMessage(kConnectFailed);
            return;
        default:
            return;
    }

    curuser = Uxm.get_text();
    curpass = Umm.get_text();
    // The information window keeps the program's only taskbar entry.
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window != m_infoWindow)
            window->set_skip_taskbar_hint(true);
    }
    // Enabling again restarts the interval, as a second login after a failed navigation may.
    m_keep.disconnect();
    // Ticks go on while the timer's own message box is open, as under any other box: a further
    // report may show a further box.
    m_keep = startTimer(sigc::mem_fun(*this, &TForm1::keepTimer), kKeepInterval);
    if (m_infoWindow == nullptr)
        return;
    try {
        m_infoWindow->info.Navigate(indexurl(reply.token));
    } catch (const std::exception&) {
        m_dialogs.showMessage(kConnectFailed);
        return;
    }
    hide();
    m_infoWindow->show();
    // Loading the browser and logging in leave freed memory that the allocator keeps; the
    // session that follows lasts hours and needs little of it.
    Glib::signal_idle().connect_once([] { malloc_trim(0); });
}

void TForm1::logout()
{
    if (m_application.terminated())
        return;
    Outcome outcome;
    {
        BusyCursor busy;
        outcome = onlinequery(false);
    }
    // Any other outcome stays silent: the caller ends the program in any case.
    if (outcome == Outcome::acknowledged)
        m_application.terminate();
}

bool TForm1::keepTimer()
{
    // A tick that falls due while the program ends (after the offline report, say) sends
    // nothing: the offline report is the session's last request.
    if (m_application.terminated())
        return false;
    Outcome outcome;
    {
        BusyCursor busy;
        outcome = onlinequery(true);
    }
    // A failed exchange is ignored: a service out of reach for a while ends nothing.
    if (outcome == Outcome::unacknowledged) {
        m_dialogs.showMessage(kDataError);
        m_application.terminate();
    }
    return true;
}

void TForm1::getpClick()
{
    showPanel(getpbox);
}

void TForm1::getpyClick()
{
    const std::size_t length = byteLength(gtel);
    if (length < 7 || length > 11) {
        m_dialogs.showMessage(kBadTelephone);
        gtel.grab_focus();
        return;
    }
    if (hasBar(gtel)) {
        m_dialogs.showMessage(kBarInTelephone);
        gtel.grab_focus();
        return;
    }
    Reply reply;
    {
        BusyCursor busy;
        reply = getpquery(gtel.get_text());
    }
    switch (reply.outcome) {
        case Outcome::answered:
            m_dialogs.showMessage(reply.message);
            break;
        case Outcome::unverified:
            m_dialogs.showMessage(kInvalidReply);
            break;
        case Outcome::failed:
            m_dialogs.showMessage(kConnectFailed);
            break;
        default:
            break;
    }
}

void TForm1::getpnClick()
{
    getpbox.hide();
}

bool TForm1::on_delete_event(GdkEventAny*)
{
    // Closing the main window by the system ends the program, without confirmation. A close
    // that reaches it hidden was queued while a login blocked, and the login has since
    // opened the session: ending now would leave that session open on the service.
    if (get_visible())
        m_application.terminate();
    return true;
}

}  // namespace quendrix
