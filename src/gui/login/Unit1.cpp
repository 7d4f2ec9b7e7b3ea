// The login window's controls, skin, field checks, exchanges, keep-alive and panels.
#include "login/Unit1.h"

#include <cairomm/cairomm.h>
#include <malloc.h>

#include "WindowTexts.h"
#include "browser/WebBrowser.h"
#include "controls/BusyCursor.h"
#include "controls/Panel.h"
#include "controls/ReportError.h"
#include "controls/Skin.h"
#include "controls/SkinPictures.h"
#include "controls/SkinStyle.h"
#include "info/Unit2.h"
#include "net/CurlOnDemand.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/WindowMove.h"
#include "protocol/Exchanges.h"
#include "protocol/ck.h"
#include "rules/FieldRules.h"
#include "settings/Settings.h"

namespace quendrix {

namespace {

constexpr char kInvalidReply[] = "服务器返回非法信息,请关闭重试!";
constexpr char kConnectFailed[] = "服务器连接失败,请关闭重试!";
constexpr char kDataError[] = "数据异常,请退出重新登录!";
constexpr char kSignUpFailed[] = "服务器连接失败,请稍候再次提交注册或联系客服!";

constexpr std::chrono::milliseconds kKeepInterval{30000};
constexpr int kWarmupTick = 20;
constexpr std::chrono::milliseconds kWarmupPause{150};

// The login's fields have no length check of their own, yet the cipher takes at most 65535
// UTF-16 units and the enciphered list travels in the URL, which servers commonly cap at 8 KB.
// No name or password comes near this; a pasted page of text is cut instead of failing.
constexpr int kLoginFieldMaxLength = 255;

void prepareEdit(Gtk::Entry& edit, const char* name, bool password)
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

// Marks the window's own exchange as waiting for as long as it lives.
class Waiting {
public:
    explicit Waiting(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Waiting() { m_flag = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    bool& m_flag;
};

// The user's input dropped for as long as it lives.
class HeldInput {
public:
    explicit HeldInput(Application& application) : m_application(application)
    {
        m_application.holdInput(true);
    }
    ~HeldInput() { m_application.holdInput(false); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

private:
    Application& m_application;
};

// Where a control lies: the window's client area or one of its panels.
enum class Area { client, regbox, getpbox };

struct ButtonSlot {
    TImgBtn TForm1::*button;
    Area area;
    int x, y, width, height;
    const char* name;  // the label its picture carries, for assistive technology
    Gdk::CursorType cursor;
    void (TForm1::*click)();
};

// The window's picture buttons by area, in the order of creation (later ones lie above).
const ButtonSlot kButtons[] = {
    {&TForm1::login, Area::client, 485, 255, 74, 57, "登录", Gdk::HAND2, &TForm1::loginClick},
    {&TForm1::getp, Area::client, 560, 255, 83, 57, "找回密码", Gdk::HAND2, &TForm1::getpClick},
    {&TForm1::reg, Area::client, 336, 456, 238, 41, "注册新用户", Gdk::HAND2, &TForm1::regClick},
    {&TForm1::close, Area::client, 861, 4, 26, 26, "关闭", Gdk::LEFT_PTR, &TForm1::closeClick},
    {&TForm1::regy, Area::regbox, 355, 188, 66, 35, "确定", Gdk::HAND2, &TForm1::regyClick},
    {&TForm1::regn, Area::regbox, 424, 188, 66, 35, "取消", Gdk::HAND2, &TForm1::regnClick},
    {&TForm1::getpy, Area::getpbox, 60, 175, 66, 35, "确定", Gdk::HAND2, &TForm1::getpyClick},
    {&TForm1::getpn, Area::getpbox, 140, 175, 66, 35, "取消", Gdk::HAND2, &TForm1::getpnClick},
};

struct EditSlot {
    Gtk::Entry TForm1::*edit;
    Area area;
    int x, y, width, height;
    const char* name;
    bool password;  // characters shown as "*"
    int maxLength;  // 0: no limit
    void (TForm1::*enter)();
};

// The window's text fields, as the buttons; Enter in each does what its form's button does.
const EditSlot kEdits[] = {
    {&TForm1::Umm, Area::client, 331, 291, 140, 16, "密码", true, kLoginFieldMaxLength,
     &TForm1::loginClick},
    {&TForm1::Uxm, Area::client, 331, 260, 140, 16, "用户名", false, kLoginFieldMaxLength,
     &TForm1::loginClick},
    {&TForm1::rxm, Area::regbox, 365, 52, 115, 16, "姓名", false, 0, &TForm1::regyClick},
    {&TForm1::rmm, Area::regbox, 365, 96, 115, 16, "密码", true, 0, &TForm1::regyClick},
    {&TForm1::rmmok, Area::regbox, 365, 141, 115, 16, "确认密码", true, 0, &TForm1::regyClick},
    {&TForm1::gtel, Area::getpbox, 112, 70, 115, 16, "手机号码", false, 0, &TForm1::getpyClick},
};

}  // namespace

TForm1::TForm1(Application& application, IDialogs& dialogs, const std::string& settingsFolder)
    : m_application(application), m_dialogs(dialogs), m_settingsFolder(settingsFolder)
{
    set_title(kAppTitle);
    set_decorated(false);
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    set_icon(drawIcon());
    // The pointer moving over the window is the first sign of a user (see setInfoWindow).
    add_events(Gdk::POINTER_MOTION_MASK);
    useSkinStyle(*this);
    createControls();
    FormCreate();
    // Moved to a monitor of another scale, the window takes the pictures made for it.
    property_scale_factor().signal_changed().connect([this] {
        if (!m_application.terminated())
            loadSkinPictures();
    });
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
    const auto placeArea = [this](Gtk::Fixed& parent, Area area) {
        for (const ButtonSlot& slot : kButtons) {
            if (slot.area != area)
                continue;
            TImgBtn& button = this->*slot.button;
            place(parent, button, slot.x, slot.y, slot.width, slot.height);
            button.setCursor(slot.cursor);
            button.setAccessibleName(slot.name);
            button.signal_click().connect(sigc::mem_fun(*this, slot.click));
        }
        for (const EditSlot& slot : kEdits) {
            if (slot.area != area)
                continue;
            Gtk::Entry& edit = this->*slot.edit;
            place(parent, edit, slot.x, slot.y, slot.width, slot.height);
            prepareEdit(edit, slot.name, slot.password);
            if (slot.maxLength > 0)
                edit.set_max_length(slot.maxLength);
            edit.signal_activate().connect(sigc::mem_fun(*this, slot.enter));
        }
    };

    add(client);
    client.set_size_request(890, 560);
    client.show();

    place(client, back, 0, 0, 890, 560);
    back.signal_mouse_down().connect(sigc::mem_fun(*this, &TForm1::backMouseDown));

    place(client, Label1, 354, 326, 63, 13);
    Label1.setCaption("记住密码");
    Label1.setColor(Gdk::RGBA("white"));

    placeArea(client, Area::client);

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
    placeArea(regbox, Area::regbox);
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
    placeArea(getpbox, Area::getpbox);

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // The fields keep their order; the buttons follow them, in the order they lie in.
    client.set_focus_chain({&saveck, &regbox, &Umm, &Uxm, &getpbox, &login, &getp, &reg, &close});
    regbox.set_focus_chain({&rxm, &rmm, &rmmok, &rtel, &regy, &regn});
    getpbox.set_focus_chain({&gtel, &getpy, &getpn});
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
    beginMove(*this, *event);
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
        SkinPictures skin(get_scale_factor());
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
    // A login that waits may open a session, which an end now would leave open on the
    // service; the close comes to nothing, as the login button does.
    if (m_waiting)
        return;
    // Nobody is logged in while this window shows, so there is nothing to report.
    if (m_dialogs.confirm(*this, kExitQuestion, kExitCaption))
        m_application.terminate();
}

void TForm1::showFault(const rules::Fault& fault)
{
    m_dialogs.showMessage(fault.message);
    switch (fault.field) {
        case rules::Field::user:
            Uxm.grab_focus();
            break;
        case rules::Field::password:
            Umm.grab_focus();
            break;
        case rules::Field::name:
            rxm.grab_focus();
            break;
        case rules::Field::newPassword:
            rmm.grab_focus();
            break;
        case rules::Field::telephone:
            gtel.grab_focus();
            break;
    }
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
    if (m_waiting)
        return;
    // Raw text, compared code unit for code unit: ustring's comparison collates, and would
    // take full-width digits for the ASCII ones that the service then stores.
    if (const auto fault = rules::checkSignUp(rxm.get_text().raw(), rmm.get_text().raw(),
                                              rmmok.get_text().raw())) {
        showFault(*fault);
        return;
    }
    postreg();
}

void TForm1::postreg()
{
    Reply reply;
    {
        const Waiting waiting(m_waiting);
        BusyCursor busy;
        reply = regquery(rxm.get_text(), rmm.get_text(), rtel.get_text());
    }
    if (m_application.terminated())
        return;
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
    // Clicks and Enter while an exchange waits start nothing: one request at a time.
    if (m_waiting)
        return;
    if (const auto fault = rules::checkLogin(Uxm.get_text().raw(), Umm.get_text().raw())) {
        showFault(*fault);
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
        const Waiting waiting(m_waiting);
        BusyCursor busy;
        reply = loginquery(Uxm.get_text(), Umm.get_text());
    }
    if (m_application.terminated())
        return;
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
    } catch (const EngineMissing& missing) {
        // Not the service's fault: the user is told what to install, not to try again.
        m_dialogs.showMessage(missing.what());
        return;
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
    if (m_application.terminated() || m_loggingOut)
        return;
    // A report in flight ends first (the exchanges go one at a time); a tick that falls due
    // meanwhile sends nothing, and the user's clicks and keys meanwhile are not acted on: the
    // offline report is the session's last request.
    Outcome outcome;
    {
        const Waiting loggingOut(m_loggingOut);
        const HeldInput held(m_application);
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
    if (m_application.terminated() || m_loggingOut)
        return false;
    // No busy pointer: the page stays in use while the report waits.
    const Outcome outcome = onlinequery(true);
    // A close clicked meanwhile has sent the offline report, the session's last word.
    if (m_application.terminated() || m_loggingOut)
        return false;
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
    if (m_waiting)
        return;
    if (const auto fault = rules::checkRetrieval(gtel.get_text().raw())) {
        showFault(*fault);
        return;
    }
    Reply reply;
    {
        const Waiting waiting(m_waiting);
        BusyCursor busy;
        reply = getpquery(gtel.get_text());
    }
    if (m_application.terminated())
        return;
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
    // that comes while a login waits, or reaches the window hidden once the login has opened
    // the session, would leave that session open on the service: it comes to nothing.
    if (get_visible() && !m_waiting)
        m_application.terminate();
    return true;
}

}  // namespace quendrix
