// The login window against a scripted loopback service: every reaction of the login, the
// session start, the keep-alive and the offline report, the exit confirmation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LoginFixture.h"
#include "ReplyGate.h"
#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix {
namespace {

using Answer = test::ScriptedService::Answer;
using Request = test::ScriptedService::Request;

// Text the tests expect in the single dialog when a reply fails its check; the "unverified" row
// below expects it for a reply built by loginWrongToken.
constexpr char kInvalidReply[] = "服务器返回非法信息,请关闭重试!";
// Text the tests expect in the single dialog when the exchange fails: a 500 status, a body that is
// not cipher, and a base URL the browser will not open all lead to it.
constexpr char kConnectFailed[] = "服务器连接失败,请关闭重试!";

class LoginTest : public test::LoginFixture {};

// One scripted outcome of the login request: the service's reply, the dialog texts expected in
// order, and whether the session window should open.
struct LoginRow {
    const char* name;
    std::function<Answer(const Request&)> reply;
    std::vector<std::string> messages;
    bool opensSession;
};

// Each LoginRow in EveryOutcome runs as its own test on a fresh fixture.
class CheckuserTest : public test::LoginFixture, public ::testing::WithParamInterface<LoginRow> {};

TEST_P(CheckuserTest, ReactsToTheOutcome)
{
    const LoginRow& row = GetParam();
    service.script("login", row.reply);
    // Both globals are cleared first so a failed outcome can be shown to leave curuser empty, and
    // a success to set both from the typed fields.
    curuser.clear();
    curpass.clear();
    typeLogin("demo", "demo1234");
    form1->loginClick();

    // Exactly one login request must reach the service; its field list holds four entries, with
    // the user name, the password and the machine id in slots 1 to 3.
    const auto logins = service.requests("login");
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].fields.size(), 4u);
    EXPECT_EQ(logins[0].fields[1], "demo");
    EXPECT_EQ(logins[0].fields[2], "demo1234");
    EXPECT_EQ(logins[0].fields[3], machineid);
    EXPECT_EQ(dialogs.texts(), row.messages);

    // On failure the login window stays up, no keep-alive runs and the window keeps its taskbar
    // entry.
    if (!row.opensSession) {
        EXPECT_TRUE(form1->get_visible());
        EXPECT_FALSE(form2->get_visible());
        EXPECT_FALSE(form1->keepEnabled());
        EXPECT_FALSE(form1->get_skip_taskbar_hint());
        EXPECT_TRUE(curuser.empty());
        return;
    }
    EXPECT_FALSE(form1->get_visible());
    EXPECT_TRUE(form2->get_visible());
    EXPECT_TRUE(form1->keepEnabled());
    EXPECT_EQ(curuser, "demo");
    EXPECT_EQ(curpass, "demo1234");
    // Only the information window keeps a taskbar entry.
    EXPECT_TRUE(form1->get_skip_taskbar_hint());
    EXPECT_FALSE(form2->get_skip_taskbar_hint());
    // The start page carries the very field list of the login that succeeded.
    ASSERT_TRUE(test::waitUntil([&] { return !service.requests("page").empty(); }));
    const Request page = service.requests("page")[0];
    // rfind with position 0 matches only at the start, so the check passes only when the target
    // begins with the index path.
    EXPECT_EQ(page.target.rfind("/form/index.asp?str=", 0), 0u) << page.target;
    EXPECT_EQ(page.cipher, logins[0].cipher);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutcome, CheckuserTest,
    ::testing::Values(
        LoginRow{"noreply",
                 [](const Request&) {
                     // A body made only of spaces, CR, LF and tab ends the login with no dialog
                     // and no session.
                     return Answer{200, " \r\n\t "};
                 },
                 {},
                 false},
        LoginRow{"unverified",
                 [](const Request& r) {
                     return Answer{200, test::ScriptedService::loginWrongToken(r)};
                 },
                 {kInvalidReply},
                 false},
        LoginRow{"refused",
                 [](const Request& r) {
                     return Answer{200, test::ScriptedService::loginRefused(r, "用户名或密码错误")};
                 },
                 {"用户名或密码错误"},
                 false},
        LoginRow{"failedStatus",
                 [](const Request&) {
                     // A non-200 status gives the connection message even though a body is
                     // present.
                     return Answer{500, "error"};
                 },
                 {kConnectFailed},
                 false},
        LoginRow{"failedNotCipher",
                 [](const Request&) {
                     // A 200 status whose body cannot be deciphered is reported the same way as a
                     // failed status.
                     return Answer{200, "NOT CIPHER"};
                 },
                 {kConnectFailed},
                 false},
        LoginRow{"accepted",
                 [](const Request& r) {
                     // Only this row opens the session window.
                     return Answer{200, test::ScriptedService::loginAccepted(r)};
                 },
                 {},
                 true}),
    [](const ::testing::TestParamInfo<LoginRow>& info) { return std::string(info.param.name); });

// A base URL that the HTTP client sends as it stands but the browser refuses to open.
class NavigationFailureTest : public test::LoginFixture {
protected:
    std::string serviceUrl() override { return service.baseUrl("%zz/"); }
};

// The login succeeds and sets curuser and the keep-alive, but opening the start page fails, so the
// connection message is shown and the login window stays visible while the information window
// stays hidden.
TEST_F(NavigationFailureTest, StopsAfterTheSessionStepsAndStaysOnTheLoginWindow)
{
    service.script("login", [](const Request& r) {
        return Answer{200, test::ScriptedService::loginAccepted(r)};
    });
    curuser.clear();
    typeLogin("demo", "demo1234");
    form1->loginClick();
    ASSERT_EQ(service.requests("login").size(), 1u);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{kConnectFailed});
    EXPECT_EQ(curuser, "demo");
    EXPECT_TRUE(form1->keepEnabled());
    EXPECT_TRUE(form1->get_skip_taskbar_hint());
    EXPECT_TRUE(form1->get_visible());
    EXPECT_FALSE(form2->get_visible());
}

TEST_F(LoginTest, AFieldThatFailsItsCheckShowsTheMessageTakesTheFocusAndNothingIsSent)
{
    // Both messages are compared as exact texts.
    constexpr char kEmpty[] = "用户名和密码不能为空";
    constexpr char kBar[] = "用户名和密码不能包含字符|";
    struct Row {
        const char* user;
        const char* password;
        Gtk::Widget* focus;
        const char* message;
    };
    // The empty check comes first and covers either field; focus goes to the user field unless
    // only the password is wrong, as the rows with a password of "" or one containing "|" show.
    const std::vector<Row> rows{
        {"", "", &form1->Uxm, kEmpty},
        {"", "secret", &form1->Uxm, kEmpty},
        {"demo", "", &form1->Umm, kEmpty},
        {"de|mo", "demo1234", &form1->Uxm, kBar},
        {"demo", "demo|1234", &form1->Umm, kBar},
        {"|", "|", &form1->Uxm, kBar},
    };
    // For each row the dialog log is cleared and focus is moved to the remember box, so the focus
    // check proves the login itself moved the focus.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.user) + "/" + row.password);
        dialogs.boxes.clear();
        form1->saveck.grab_focus();
        typeLogin(row.user, row.password);
        form1->loginClick();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{row.message});
        EXPECT_EQ(focus(), row.focus);
    }
    // Across all six rows not one request of any kind reaches the service.
    EXPECT_TRUE(service.requests().empty());
}

// A field of only spaces passes the empty check and is sent unchanged: field 1 arrives as " ".
TEST_F(LoginTest, SpacesAreNotEmpty)
{
    // An empty body stands for no reply, which shows no dialog, so any box here would come from
    // the field check.
    service.script("login", [](const Request&) { return Answer{200, ""}; });
    typeLogin(" ", "  ");
    form1->loginClick();
    ASSERT_EQ(service.requests("login").size(), 1u);
    EXPECT_EQ(service.requests("login")[0].fields[1], " ");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(LoginTest, TickedBoxSavesTheLoginBeforeTheRequest)
{
    service.script("login", [](const Request& r) {
        return Answer{200, test::ScriptedService::loginRefused(r, "密码错误")};
    });
    form1->saveck.set_active(true);
    typeLogin("张三", "pa ss");
    form1->loginClick();
    const auto logins = service.requests("login");
    ASSERT_EQ(logins.size(), 1u);
    // configAtRequest is the config text as it was when the request arrived, so this shows the
    // save ran before the request went out.
    EXPECT_NE(logins[0].configAtRequest.find("[LOGCONFIG]"), std::string::npos)
        << logins[0].configAtRequest;
    EXPECT_NE(logins[0].configAtRequest.find("autosave=1"), std::string::npos);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"密码错误"});

    // The next start fills both fields and ticks the box again.
    test::RecordingDialogs again;
    // A second window built on the same folder reads back what the first one saved, including the
    // non-ASCII user name and the password with a space.
    TForm1 next(test::application(), again, folder.path());
    EXPECT_EQ(next.Uxm.get_text(), "张三");
    EXPECT_EQ(next.Umm.get_text(), "pa ss");
    EXPECT_TRUE(next.saveck.get_active());
}

TEST_F(LoginTest, UntickedBoxWritesNothing)
{
    service.script("login", [](const Request&) { return Answer{500, ""}; });
    // The config text is taken before the click; with the box unticked it must still match both at
    // request time and after the failed reply.
    const std::string before = configText();
    typeLogin("demo", "demo1234");
    form1->loginClick();
    ASSERT_EQ(service.requests("login").size(), 1u);
    EXPECT_EQ(service.requests("login")[0].configAtRequest, before);
    EXPECT_EQ(before.find("LOGCONFIG"), std::string::npos);
    EXPECT_EQ(configText(), before);
}

TEST_F(LoginTest, FailingSaveIsReportedAndNothingIsSent)
{
    // Pointing the config into a folder that does not exist makes the save fail.
    cfgfile = folder.file("no-such-folder/config.ini");
    form1->saveck.set_active(true);
    typeLogin("demo", "demo1234");
    // The save error appears as a box that errorBox records, not one recorded through dialogs.
    test::BoxAnswerer errorBox;
    form1->loginClick();
    EXPECT_EQ(errorBox.texts.size(), 1u);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(LoginTest, EnterInEitherFieldLogsIn)
{
    service.script("login", [](const Request&) { return Answer{200, ""}; });
    typeLogin("demo", "demo1234");
    // Enter in either field starts a login; because the empty reply opens no session, each of the
    // two starts sends its own request.
    form1->Uxm.activate();
    form1->Umm.activate();
    EXPECT_EQ(service.requests("login").size(), 2u);
}

TEST_F(LoginTest, BusyPointerWhileTheExchangeBlocks)
{
    // The cursors are read inside the service callback, since only then is the client blocked in
    // the exchange.
    Glib::RefPtr<Gdk::Cursor> during;
    Glib::RefPtr<Gdk::Cursor> windowDuring;
    auto button = form1->login.inputWindow();
    auto window = form1->get_window();
    // The client is blocked in the exchange while the service answers.
    service.duringRequest([&] {
        during = button->get_cursor();
        windowDuring = window->get_cursor();
    });
    service.script("login", [](const Request&) { return Answer{200, ""}; });
    typeLogin("demo", "demo1234");
    form1->loginClick();
    ASSERT_TRUE(during);
    ASSERT_TRUE(windowDuring);
    EXPECT_EQ(during->get_cursor_type(), Gdk::WATCH);
    EXPECT_EQ(windowDuring->get_cursor_type(), Gdk::WATCH);
    // Afterwards the button is back to the hand pointer and the window has no cursor of its own.
    EXPECT_EQ(button->get_cursor()->get_cursor_type(), Gdk::HAND2);
    EXPECT_FALSE(window->get_cursor());
}

TEST_F(LoginTest, PastedPagesOfTextStillMakeARequestInsteadOfAnError)
{
    // Characters outside the Basic Multilingual Plane take two units each in the enciphered
    // field list: two such fields were once beyond what the cipher takes.
    std::string pasted;
    // 40000 emoji of four UTF-8 bytes each give 160000 bytes and 80000 UTF-16 units per field.
    for (int i = 0; i < 40000; ++i)
        pasted += "😀";
    test::BoxAnswerer errorBox;
    typeLogin(pasted, pasted);
    form1->loginClick();
    EXPECT_TRUE(errorBox.texts.empty());
    const auto logins = service.requests("login");
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].fields.size(), 4u);
    // Fields 1 and 2 must be non-empty prefixes of the pasted text: rfind at position 0 returns 0
    // only for a prefix.
    for (int field : {1, 2}) {
        EXPECT_FALSE(logins[0].fields[field].empty());
        EXPECT_EQ(pasted.rfind(logins[0].fields[field], 0), 0u) << "cut, not altered";
    }
}

TEST_F(LoginTest, KeepAliveStaysSilentWhenAcknowledgedOrFailed)
{
    // The keep-alive sends the current user, so curuser is set by hand here without a login.
    curuser = "demo";
    service.script("online", [](const Request& r) {
        return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
    });
    // keepTimer returns true, which keeps a GLib timeout running, both after an acknowledged reply
    // and after a 503.
    EXPECT_TRUE(form1->keepTimer());
    service.script("online", [](const Request&) { return Answer{503, ""}; });
    EXPECT_TRUE(form1->keepTimer());
    const auto reports = service.requests("online");
    ASSERT_EQ(reports.size(), 2u);
    // Field 1 carries "1" for a keep-alive, while logout sends "0".
    EXPECT_EQ(reports[0].fields[1], "1");
    EXPECT_EQ(reports[0].fields[2], "demo");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(test::application().terminated());
}

TEST_F(LoginTest, KeepAliveUnacknowledgedShowsTheMessageAndEnds)
{
    service.script("online", [](const Request& r) {
        return Answer{200, test::ScriptedService::onlineReply(r, "GONE")};
    });
    // The block appends a note to problems for each expectation it finds unmet; it must show
    // exactly one dialog with this text.
    EXPECT_ENDS_PROGRAM({
        form1->keepTimer();
        if (dialogs.texts() != std::vector<std::string>{"数据异常,请退出重新登录!"})
            problems += "message; ";
    });
}

TEST_F(LoginTest, LogoutAcknowledgedEnds)
{
    service.script("online", [](const Request& r) {
        return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
    });
    EXPECT_ENDS_PROGRAM({
        form1->logout();
        const auto reports = service.requests("online");
        if (reports.size() != 1 || reports[0].fields.size() < 2 || reports[0].fields[1] != "0")
            problems += "offline report; ";
        if (!dialogs.boxes.empty())
            problems += "a message; ";
    });
}

TEST_F(LoginTest, LogoutOtherwiseStaysSilentAndLeavesEndingToTheCaller)
{
    // Neither a 200 with a plain "00" body nor a 500 ends the program or shows anything; each
    // logout still sends its one offline report.
    for (const Answer& answer : {Answer{200, "00"}, Answer{500, ""}}) {
        service.script("online", [answer](const Request&) { return answer; });
        form1->logout();
    }
    EXPECT_EQ(service.requests("online").size(), 2u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(test::application().terminated());
}

TEST_F(LoginTest, CloseAsksAndCancelChangesNothing)
{
    // The queued false answers the confirmation with cancel.
    dialogs.answers.push_back(false);
    form1->closeClick();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "confirm");
    // The box must be a confirmation with this exact text and caption.
    EXPECT_EQ(dialogs.boxes[0].text, "您确定要退出Quendrix用户服务终端吗？");
    EXPECT_EQ(dialogs.boxes[0].caption, "Quendrix提示您");
    EXPECT_FALSE(test::application().terminated());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(LoginTest, CloseConfirmedEndsWithoutARequest)
{
    dialogs.answers.push_back(true);
    EXPECT_ENDS_PROGRAM({
        form1->closeClick();
        if (!service.requests().empty())
            problems += "a request; ";
    });
}

TEST_F(LoginTest, SystemCloseOfTheLoginWindowEnds)
{
    // Closing through the window manager path ends the program without the confirmation box; pump
    // lets the close be handled.
    EXPECT_ENDS_PROGRAM({
        form1->Gtk::Window::close();
        test::pump();
        if (!dialogs.boxes.empty())
            problems += "a question; ";
    });
}

TEST_F(LoginTest, CloseQueuedWhileTheLoginBlockedIsStaleOnceTheSessionOpened)
{
    service.script("login", [](const Request& r) {
        return Answer{200, test::ScriptedService::loginAccepted(r)};
    });
    typeLogin("demo", "demo1234");
    // In a child: were the close acted on, the program would be asked to end.
    EXPECT_EXIT(
        {
            test::queueClose(form1->get_window());
            form1->loginClick();
            test::pump();
            const bool goesOn = form2->get_visible() && !form1->get_visible() &&
                                !test::application().terminated();
            fprintf(stderr, "%s\n", goesOn ? "GOES ON" : "ENDED");
            std::_Exit(goesOn ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "GOES ON");
}

// While the login waits for its reply the window answers, yet a further login (button or
// Enter), a retrieval and a close start nothing: the session the login may open must not be
// left open, nor a second request sent beside it.
TEST_F(LoginTest, NothingElseStartsWhileTheLoginWaits)
{
    // The login handler blocks on the gate, holding the client inside the exchange until the gate
    // is opened.
    test::ReplyGate gate;
    service.script("login", [gate](const Request& r) {
        gate.wait();
        return Answer{200, test::ScriptedService::loginRefused(r, "拒绝")};
    });
    service.script("getp", [](const Request& r) {
        return Answer{200, test::ScriptedService::getpAnswered(r, "密码")};
    });
    typeLogin("demo", "demo1234");
    // A phone number is filled in so the retrieval button would have something to send.
    form1->gtel.set_text("13800138000");
    int step = 0;
    bool triedBeforeReply = false;
    // This timeout, every 10 ms, runs while loginClick is blocked: once the service holds the
    // login, it tries every other action in one tick, then on the next tick records whether the
    // reply was still pending, opens the gate and stops by returning false.
    auto probe = Glib::signal_timeout().connect(
        [&] {
            if (step == 0 && service.requests("login").size() == 1) {
                form1->loginClick();
                form1->Umm.activate();
                form1->getpyClick();
                form1->closeClick();
                form1->Gtk::Window::close();
                step = 1;
            } else if (step == 1) {
                triedBeforeReply = !gate.answered();
                gate.open();
                return false;
            }
            return true;
        },
        10);
    // This call returns only after the gated reply has been handled.
    form1->loginClick();
    // The probe is removed and the gate opened again in case the probe never reached its second
    // step, so nothing is left waiting; pump then handles whatever the blocked actions queued.
    probe.disconnect();
    gate.open();
    test::pump();
    EXPECT_TRUE(triedBeforeReply);
    // Only the first login and no retrieval reached the service, and the only dialog is the
    // refusal of that login.
    EXPECT_EQ(service.requests("login").size(), 1u);
    EXPECT_TRUE(service.requests("getp").empty());
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"拒绝"});
    EXPECT_FALSE(test::application().terminated());
    EXPECT_TRUE(form1->get_visible());
}

class CreationTest : public test::WindowFixture {};

TEST_F(CreationTest, StoredValueThatIsNotCipherIsReportedAndStartUpGoesOn)
{
    // The remember box is ticked but the stored user value cannot be deciphered.
    std::ofstream(folder.file("config.ini")) << "[LOGCONFIG]\nautosave=1\nUxm=not cipher\n";
    createWindows();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The report names the settings file, and the skin pictures still load afterwards.
    EXPECT_NE(dialogs.boxes[0].text.find("config.ini"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_TRUE(form1->back.Picture());
    EXPECT_TRUE(form1->getpn.MouseDownPic());
}

TEST_F(CreationTest, SettingsErrorIsReportedAndTheWindowStillOpensWithoutSkin)
{
    test::BoxAnswerer errorBox;
    // config.ini cannot be written in a folder that does not exist.
    form1 = std::make_unique<TForm1>(test::application(), dialogs, folder.file("missing"));
    EXPECT_EQ(errorBox.texts.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    // No background picture is loaded, yet the window can still be shown.
    EXPECT_FALSE(form1->back.Picture());
    EXPECT_FALSE(test::application().terminated());
    showLoginWindow();
    EXPECT_TRUE(form1->get_visible());
}

// The remember box's save asks the keyring first. A stand-in owner of the Secret Service's name
// on the session bus looks at the pointers when the client's first call reaches it, then lets
// the bus refuse the call: the save goes to the file form and the login goes on.
TEST_F(LoginTest, BusyPointerWhileTheKeyringIsAskedBeforeTheLogin)
{
    // What the filter thread sees: the client's unique bus name and the two GDK windows to
    // inspect; calls counts method calls from the client, and each cursor stays -1 until the first
    // call is sampled.
    struct Seen {
        std::string client;
        GdkWindow* button;
        GdkWindow* window;
        gint calls = 0;
        gint buttonCursor = -1;
        gint windowCursor = -1;
    };
    // Held to the end: the client's calls then come over this very connection.
    GDBusConnection* ours = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(ours);
    // g_bus_get_sync returns the process's shared session connection, so its unique name is the
    // sender of the client's keyring calls.
    Seen seen{g_dbus_connection_get_unique_name(ours), form1->login.inputWindow()->gobj(),
              form1->get_window()->gobj()};

    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(address);
    // A separate connection with its own unique name, so it can own the keyring's well-known name
    // while the shared one makes the calls.
    GDBusConnection* keyring = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    ASSERT_TRUE(keyring);
    // Runs on the stand-in connection's own thread while the client waits for the answer.
    const guint filter = g_dbus_connection_add_filter(
        keyring,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) -> GDBusMessage* {
            auto* seen = static_cast<Seen*>(data);
            const char* sender = g_dbus_message_get_sender(message);
            // g_atomic_int_add returns the count before adding, so only the first method call from
            // the client samples the cursors; atomics are used because the test thread reads these
            // fields later.
            if (incoming &&
                g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                sender && seen->client == sender && g_atomic_int_add(&seen->calls, 1) == 0) {
                const auto type = [](GdkWindow* window) {
                    GdkCursor* cursor = gdk_window_get_cursor(window);
                    return cursor ? gint(gdk_cursor_get_cursor_type(cursor)) : -1;
                };
                g_atomic_int_set(&seen->buttonCursor, type(seen->button));
                g_atomic_int_set(&seen->windowCursor, type(seen->window));
            }
            // The message is passed on unchanged, so the filter only observes.
            return message;
        },
        &seen, nullptr);
    // Flag 4 asks the bus not to queue the request; a reply of 1 means this connection became the
    // primary owner of the name.
    GVariant* owned = g_dbus_connection_call_sync(
        keyring, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 ownership = 0;
    if (owned) {
        g_variant_get(owned, "(u)", &ownership);
        g_variant_unref(owned);
    }

    // The login runs only when the name was won; otherwise the cleanup runs and the assertion
    // below fails with its message.
    if (ownership == 1) {
        service.script("login", [](const Request&) { return Answer{200, ""}; });
        form1->saveck.set_active(true);
        typeLogin("demo", "demo1234");
        form1->loginClick();
    }
    // Cleanup comes before the assertions so a failing ASSERT cannot leave the name owned or the
    // connections open.
    g_dbus_connection_remove_filter(keyring, filter);
    g_dbus_connection_close_sync(keyring, nullptr, nullptr);
    g_object_unref(keyring);
    g_object_unref(ours);

    ASSERT_EQ(ownership, 1u) << "another Secret Service runs on this session bus";
    EXPECT_GT(g_atomic_int_get(&seen.calls), 0);
    EXPECT_EQ(g_atomic_int_get(&seen.buttonCursor), gint(GDK_WATCH));
    EXPECT_EQ(g_atomic_int_get(&seen.windowCursor), gint(GDK_WATCH));
    EXPECT_EQ(form1->login.inputWindow()->get_cursor()->get_cursor_type(), Gdk::HAND2);
    EXPECT_FALSE(form1->get_window()->get_cursor());
    // A Umm entry in the config file shows the save fell back to the file form after the keyring
    // call failed.
    EXPECT_NE(configText().find("Umm="), std::string::npos) << configText();
    EXPECT_EQ(service.requests("login").size(), 1u);
}

}  // namespace
}  // namespace quendrix
