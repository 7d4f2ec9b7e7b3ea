// The information window after a login against a scripted service: channel buttons, the
// close question with its offline report, and the hook leaving the login fields alone.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "LoginFixture.h"
#include "ReplyGate.h"
#include "ServiceConfig.h"
#include "protocol/ck.h"
#include "browser/PageZoom.h"
#include "controls/Skin.h"
#include "settings/ViewSettings.h"

namespace quendrix {
namespace {

using Answer = test::ScriptedService::Answer;
using Request = test::ScriptedService::Request;

// Both strings are compared exactly against the text and caption that the recording dialogs keep
// for the close question.
constexpr char kQuestion[] = "您确定要退出Quendrix用户服务终端吗？";
constexpr char kCaption[] = "Quendrix提示您";

class InfoWindowTest : public test::LoginFixture {
protected:
    // Every test starts logged in, with the information window shown and at least one page request
    // already made.
    void SetUp() override
    {
        LoginFixture::SetUp();
        service.script("login", [](const Request& r) {
            return Answer{200, test::ScriptedService::loginAccepted(r)};
        });
        typeLogin("demo", "demo1234");
        form1->loginClick();
        ASSERT_TRUE(form2->get_visible());
        ASSERT_TRUE(test::waitUntil([this] { return !service.requests("page").empty(); }));
    }

    // Page requests whose target contains /form/index.asp are left out, so what remains counts
    // only channel pages.
    std::vector<std::string> channelPages()
    {
        std::vector<std::string> targets;
        for (const Request& page : service.requests("page")) {
            if (page.target.find("/form/index.asp") == std::string::npos)
                targets.push_back(page.target);
        }
        return targets;
    }

    bool waitForPages(std::size_t count)
    {
        return test::waitUntil([&] { return channelPages().size() >= count; });
    }

    // A picture is identified by its pixel at (38, 37), compared with the skin table's colour for
    // each file. An empty picture gives 0.
    test::Rgba colour(const Glib::RefPtr<Gdk::Pixbuf>& picture)
    {
        return picture ? test::pixelAt(picture, 38, 37) : 0;
    }

    // Which picture each channel button has as its normal one: 0 normal, 2 selected.
    std::string normalPictures()
    {
        // One letter per channel 0 to 9, with '?' for a picture that is neither kind. Example:
        // after bt3Click the result is "0002000000".
        std::string kinds;
        for (int n = 0; n <= 9; ++n) {
            const std::string stem = "bt" + std::to_string(n);
            const test::Rgba normal = colour(form2->channel(n).NormalPic());
            kinds += normal == skin[stem + "2.png"]   ? '2'
                     : normal == skin[stem + "0.png"] ? '0'
                                                      : '?';
        }
        return kinds;
    }

    // Which channel assistive technology is told is selected, in the same letters.
    std::string checkedChannels()
    {
        std::string kinds;
        for (int n = 0; n <= 9; ++n)
            kinds += form2->channel(n).Checked() ? '2' : '0';
        return kinds;
    }
};

TEST_F(InfoWindowTest, NoChannelIsSelectedAfterLogin)
{
    EXPECT_EQ(normalPictures(), "0000000000");
    EXPECT_EQ(checkedChannels(), "0000000000");
    EXPECT_TRUE(channelPages().empty());
    // Keys before the page takes the focus press no channel.
    EXPECT_EQ(dynamic_cast<TImgBtn*>(form2->get_focus()), nullptr);
}

TEST_F(InfoWindowTest, ChannelClickSelectsItAndOpensItsPageWithAFreshToken)
{
    // The selected picture becomes bt3's normal picture but is not displayed yet. The loop below
    // expects every channel, bt3 included, still to display its plain picture.
    form2->bt3Click();
    EXPECT_EQ(normalPictures(), "0002000000");
    EXPECT_EQ(checkedChannels(), "0002000000");
    for (int n = 0; n <= 9; ++n) {
        EXPECT_EQ(colour(form2->channel(n).Picture()), skin["bt" + std::to_string(n) + "0.png"])
            << "displayed picture of bt" << n;
    }

    // A page is waited for before the next click: a new navigation cancels a load under way.
    ASSERT_TRUE(waitForPages(1));
    // The same channel clicked twice opens its page twice. The regexes capture the five-character
    // sjs token of each, which must differ between the two.
    form2->bt3Click();
    ASSERT_TRUE(waitForPages(2));
    form2->bt0Click();
    EXPECT_EQ(normalPictures(), "2000000000");
    EXPECT_EQ(checkedChannels(), "2000000000");
    ASSERT_TRUE(waitForPages(3));
    const auto pages = channelPages();
    const std::regex channel3("/form/main_1\\.asp\\?co=3&sjs=([A-Za-z0-9]{5})");
    // Channel 0 opens main.asp with only a token and no co parameter.
    const std::regex channel0("/form/main\\.asp\\?sjs=[A-Za-z0-9]{5}");
    std::smatch first, second;
    ASSERT_TRUE(std::regex_match(pages[0], first, channel3)) << pages[0];
    ASSERT_TRUE(std::regex_match(pages[1], second, channel3)) << pages[1];
    EXPECT_NE(first[1].str(), second[1].str());
    EXPECT_TRUE(std::regex_match(pages[2], channel0)) << pages[2];
}

TEST_F(InfoWindowTest, ClickedButtonShowsHoverWhileThePointerStaysThenItsSelectedLook)
{
    TImgBtn& bt4 = form2->bt4;
    TImgBtn& bt7 = form2->bt7;
    // A full pointer click: enter, left press and left release at (10, 10), all inside the 76 x 75
    // button.
    const auto click = [](TImgBtn& button) {
        const auto input = button.inputWindow();
        test::sendCrossing(input, true);
        test::sendButton(input, GDK_BUTTON_PRESS, 1, 10, 10);
        test::sendButton(input, GDK_BUTTON_RELEASE, 1, 10, 10);
    };
    click(bt4);
    // The pointer is still over the button, so it shows the hover picture. The selected look
    // appears only once the pointer leaves.
    EXPECT_EQ(colour(bt4.Picture()), skin["bt41.png"]);
    test::sendCrossing(bt4.inputWindow(), false);
    EXPECT_EQ(colour(bt4.Picture()), skin["bt42.png"]);
    ASSERT_TRUE(waitForPages(1));

    click(bt7);
    test::sendCrossing(bt7.inputWindow(), false);
    EXPECT_EQ(colour(bt7.Picture()), skin["bt72.png"]);
    // Selecting bt7 put bt4's plain picture back.
    EXPECT_EQ(colour(bt4.Picture()), skin["bt40.png"]);
    ASSERT_TRUE(waitForPages(2));

    // Released outside: no click, no page, the selection stays.
    const auto input = form2->bt1.inputWindow();
    test::sendCrossing(input, true);
    test::sendButton(input, GDK_BUTTON_PRESS, 1, 10, 10);
    test::sendCrossing(input, false);
    // The release is at x = 200, far outside the button, so no click follows. bt7, marked 2 in the
    // string, stays selected.
    test::sendButton(input, GDK_BUTTON_RELEASE, 1, 200, 10);
    EXPECT_EQ(normalPictures(), "0000000200");
    // The pump gives any page request that was wrongly started time to arrive before the count is
    // checked.
    test::pump();
    EXPECT_EQ(channelPages().size(), 2u);
}

TEST_F(InfoWindowTest, EveryChannelOpensItsOwnPage)
{
    for (int n = 1; n <= 9; ++n) {
        // The click signal is emitted directly, without pointer events. Example: n = 4 expects
        // "0000200000" and a fourth page.
        form2->channel(n).signal_click().emit();
        EXPECT_EQ(normalPictures(), std::string(n, '0') + "2" + std::string(9 - n, '0'));
        ASSERT_TRUE(waitForPages(static_cast<std::size_t>(n)));
    }
    const auto pages = channelPages();
    for (int n = 1; n <= 9; ++n) {
        // rfind from position 0 returning 0 is a prefix test on the page target.
        EXPECT_EQ(pages[n - 1].rfind("/form/main_1.asp?co=" + std::to_string(n) + "&sjs=", 0), 0u)
            << pages[n - 1];
    }
}

TEST_F(InfoWindowTest, MissingSelectedPictureStopsTheClickBeforeNavigating)
{
    // bt2 is selected first, so the check below shows that the failed click cleared that selection
    // too.
    form2->bt2Click();
    ASSERT_TRUE(waitForPages(1));
    // Removing bt52.png makes loading bt5's selected picture fail, which must throw before any
    // navigation.
    std::filesystem::remove(folder.file("skin/bt52.png"));

    EXPECT_THROW(form2->bt5Click(), SkinError);
    // The reset ran; the selection and the page did not change.
    EXPECT_EQ(normalPictures(), "0000000000");
    EXPECT_EQ(checkedChannels(), "0000000000");
    test::pump();
    // After the pump, still only bt2's page exists.
    EXPECT_EQ(channelPages().size(), 1u);
}

TEST_F(InfoWindowTest, AClickShowsPicturesDecodedBeforeWithoutReadingTheirFiles)
{
    form2->bt3Click();
    ASSERT_TRUE(waitForPages(1));
    // Gdk::Pixbuf RefPtrs are kept and later compared by identity. Equality then proves the same
    // decoded objects are reused, not just equal pixels.
    const Glib::RefPtr<Gdk::Pixbuf> selected = form2->bt3.NormalPic();
    const Glib::RefPtr<Gdk::Pixbuf> normal = form2->bt5.NormalPic();
    for (int n = 0; n <= 9; ++n)
        std::filesystem::remove(folder.file("skin/bt" + std::to_string(n) + "0.png"));
    // Every plain channel file and bt3's selected file are removed. A second click on bt3 must
    // still work from pictures decoded earlier.
    std::filesystem::remove(folder.file("skin/bt32.png"));

    EXPECT_NO_THROW(form2->bt3Click());
    EXPECT_EQ(normalPictures(), "0002000000");
    EXPECT_EQ(form2->bt3.NormalPic(), selected);
    EXPECT_EQ(form2->bt5.NormalPic(), normal);
    EXPECT_EQ(form2->bt5.Picture(), normal);
    ASSERT_TRUE(waitForPages(2));
}

TEST_F(InfoWindowTest, CancelInTheCloseQuestionChangesNothing)
{
    // The recorded answer false stands for Cancel in the confirm box.
    dialogs.answers = {false};
    form2->closeClick();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "confirm");
    EXPECT_EQ(dialogs.boxes[0].text, kQuestion);
    EXPECT_EQ(dialogs.boxes[0].caption, kCaption);
    EXPECT_TRUE(service.requests("online").empty());
    EXPECT_TRUE(form2->get_visible());
    // The login window's keep-alive is still enabled after the cancel.
    EXPECT_TRUE(form1->keepEnabled());
    EXPECT_FALSE(test::application().terminated());
}

TEST_F(InfoWindowTest, SystemCloseAsksAsTheCloseButtonDoes)
{
    dialogs.answers = {false};
    // form2 has a member named close, a button, so the base class must be named to reach the
    // window's close. The pump then delivers the resulting close request.
    form2->Gtk::Window::close();
    test::pump();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kQuestion);
    EXPECT_TRUE(form2->get_visible());
}

struct CloseRow {
    const char* name;
    // The captureless lambdas below convert to this plain function pointer.
    Answer (*reply)(const Request&);
};

class CloseTest : public InfoWindowTest, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(CloseTest, OkSendsOneOfflineReportAndEndsWhateverTheReply)
{
    // The script for the offline report varies with the row; the closing must end the program
    // whatever the reply.
    service.script("online", GetParam().reply);
    dialogs.answers = {true};
    EXPECT_ENDS_PROGRAM({
        form2->closeClick();
        const auto reports = service.requests("online");
        if (reports.size() != 1 || reports[0].fields.size() != 4 || reports[0].fields[1] != "0" ||
            reports[0].fields[2] != "demo")
            problems += "one offline report; ";
        if (form1->get_visible())
            problems += "login window shown; ";
        if (dialogs.boxes.size() != 1)
            problems += "a message besides the question; ";
    });
}

// Three replies are tried: acknowledged with onlineAck, acknowledged with "NONE", and a 503 with
// an empty body. The last lambda turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    EveryReply, CloseTest,
    ::testing::Values(
        CloseRow{"acknowledged",
                 [](const Request& r) {
                     return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
                 }},
        CloseRow{"unacknowledged",
                 [](const Request& r) {
                     return Answer{200, test::ScriptedService::onlineReply(r, "NONE")};
                 }},
        CloseRow{"failed",
                 [](const Request&) {
                     return Answer{503, ""};
                 }}),
    [](const ::testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

TEST_F(InfoWindowTest, OfflineReportIsTheLastRequestWhateverWasQueuedMeanwhile)
{
    // The offline report carries four fields, with "0" as its second field. The regular report,
    // seen in later tests, carries "1" there.
    service.script("online", [](const Request& r) {
        return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
    });
    dialogs.answers = {true};
    // A channel clicked while the question is open and the offline report then blocks: the
    // click waits in the queue until the report is done.
    dialogs.onBox = [this](const test::RecordingDialogs::Box&) {
        // The click is queued while the question box is up. The test expects it to be dropped, not
        // acted on after the report.
        test::queueClick(form2->bt3.inputWindow(), 10, 10);
    };
    // Checks inside this block append text to problems rather than using EXPECT macros.
    EXPECT_ENDS_PROGRAM({
        form2->closeClick();
        test::pump();
        // The keep-alive's tick that fell due meanwhile.
        if (form1->keepTimer())
            problems += "the keep-alive goes on; ";
        const auto reports = service.requests("online");
        if (reports.size() != 1 || reports[0].fields.size() != 4 || reports[0].fields[1] != "0")
            problems += "not just the offline report; ";
        if (normalPictures() != "0000000000")
            problems += "the queued click was acted on; ";
        if (!channelPages().empty())
            problems += "a channel page; ";
    });
}

// A report the service takes and does not answer: meanwhile a channel click loads its page and
// the window redraws, all before the report's reply. Everything is driven from the main loop's
// own sources, as the timer's tick is: a report that held the loop would hold them too.
TEST_F(InfoWindowTest, ThePageAnswersWhileAReportWaitsForItsReply)
{
    // The script blocks in gate.wait until this test opens the gate, so a report stays unanswered
    // as long as the test chooses.
    test::ReplyGate gate;
    service.script("online", [gate](const Request& r) {
        gate.wait();
        return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
    });
    bool ticked = false;
    bool kept = false;
    // A zero-delay timeout runs keepTimer from the main loop, as a real tick would. ticked turns
    // true only once keepTimer has returned.
    Glib::signal_timeout().connect_once(
        [&] {
            kept = form1->keepTimer();
            ticked = true;
        },
        0);
    bool drawn = false;
    // Connected before the default handler, with a result of false so that drawing goes on. It
    // only notes that a draw happened.
    auto draws = form2->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
            drawn = true;
            return false;
        },
        false);
    int step = 0;
    bool pageBeforeReply = false;
    bool drawnBeforeReply = false;
    // A probe runs every 10 ms. Step 0 waits for the report to arrive, then queues a click on bt3.
    // Step 1 waits for the channel page, notes whether the reply is still pending and asks for a
    // redraw. Step 2 waits for the draw, notes the same, then opens the gate and stops itself.
    auto probe = Glib::signal_timeout().connect(
        [&] {
            if (step == 0 && service.requests("online").size() == 1) {
                test::queueClick(form2->bt3.inputWindow(), 10, 10);
                step = 1;
            } else if (step == 1 && !channelPages().empty()) {
                pageBeforeReply = !gate.answered();
                drawn = false;
                form2->queue_draw();
                step = 2;
            } else if (step == 2 && drawn) {
                drawnBeforeReply = !gate.answered();
                gate.open();
                return false;
            }
            return true;
        },
        10);
    EXPECT_TRUE(test::waitUntil([&] { return ticked; }));
    // The handlers capture locals by reference, so they are removed before the test returns.
    probe.disconnect();
    draws.disconnect();
    // Opened again in case the probe never reached step 2, so that the blocked script is released.
    gate.open();
    EXPECT_TRUE(pageBeforeReply);
    EXPECT_TRUE(drawnBeforeReply);
    // A keepTimer that returns true here means the keep-alive carries on, the opposite of what the
    // close tests require.
    EXPECT_TRUE(kept);
    EXPECT_EQ(service.requests("online").size(), 1u);
    EXPECT_EQ(normalPictures(), "0002000000");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(test::application().terminated());
}

// The close clicked while a report waits: the question, then the offline report once the
// report has its reply, and the end.
TEST_F(InfoWindowTest, CloseDuringAReportWaitsForItThenSendsTheOfflineReport)
{
    test::ReplyGate gate;
    // Only the regular report, with "1" as its second field, waits at the gate. The offline report
    // is answered at once.
    service.script("online", [gate](const Request& r) {
        if (r.fields.size() > 1 && r.fields[1] == "1")
            gate.wait();
        return Answer{200, test::ScriptedService::onlineReply(r, onlineAck)};
    });
    dialogs.answers = {true};
    EXPECT_ENDS_PROGRAM({
        bool ticked = false;
        bool closed = false;
        Glib::signal_timeout().connect_once(
            [&] {
                form1->keepTimer();
                ticked = true;
            },
            0);
        auto closer = Glib::signal_timeout().connect(
            [&] {
                // Waits until the regular report has reached the service, then asks to close while
                // that report is still unanswered.
                if (service.requests("online").size() != 1)
                    return true;
                form2->closeClick();
                closed = true;
                return false;
            },
            10);
        // The report's reply once the question has been answered and the offline report waits.
        bool offlineBeforeReply = true;
        auto opener = Glib::signal_timeout().connect(
            [&] {
                // Acts once the question has been recorded. A second report seen before the gate
                // opens would mean the offline report overtook the pending reply.
                if (dialogs.boxes.empty())
                    return true;
                offlineBeforeReply = service.requests("online").size() > 1;
                gate.open();
                return false;
            },
            10);
        if (!test::waitUntil([&] { return ticked && closed; }))
            problems += "the close or the report did not end; ";
        gate.open();
        const auto reports = service.requests("online");
        if (reports.size() != 2 || reports[0].fields.size() != 4 || reports[0].fields[1] != "1" ||
            reports[1].fields.size() != 4 || reports[1].fields[1] != "0")
            problems += "not the report, then the offline report; ";
        if (offlineBeforeReply)
            problems += "the offline report went before the report's reply; ";
        if (dialogs.boxes.size() != 1)
            problems += "a message besides the question; ";
    });
}

// Real key strokes through the X server's test extension into the information window: the
// zoom keys are the window's own wherever its focus is, every step kept beside config.ini.
TEST_F(InfoWindowTest, ZoomKeysZoomThePageAndTheLevelIsKeptForTheNextSession)
{
    // The zoom starts at 1.0. Focus is put on channel 3 so that the keys arrive while a channel
    // button, not the page, holds the focus.
    ASSERT_DOUBLE_EQ(PageZoom::level(), 1.0);
    form2->get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(test::waitUntil([this] { return form2->has_toplevel_focus(); }));
    form2->channel(3).grab_focus();
    WebKitWebView* view = form2->info.view();
    const std::string file = viewFileFor(cfgfile);
    struct Step {
        const char* keys;
        double level;
    };
    // Each row gives the level expected after its keys. Example: from 1.0, two minus steps give
    // 0.8, and ctrl+KP_0 returns to 1.0.
    const Step steps[] = {
        {"ctrl+equal", 1.1}, {"ctrl+plus", 1.2},   {"ctrl+KP_Add", 1.33},
        {"ctrl+minus", 1.2}, {"ctrl+KP_Subtract", 1.1}, {"ctrl+0", 1.0},
        {"ctrl+minus ctrl+minus", 0.8}, {"ctrl+KP_0", 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        gint status = 0;
        const std::string command = std::string("xdotool key --delay 20 ") + step.keys;
        // g_spawn_command_line_sync fails when the command cannot be started, and status 0
        // requires the tool to exit successfully.
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_EQ(status, 0);
        // The level is compared with a tolerance because values such as 1.33 are not exact in
        // floating point.
        EXPECT_TRUE(test::waitUntil([&] {
            return std::abs(webkit_web_view_get_zoom_level(view) - step.level) < 1e-6;
        }));
        // The stored level must match after every single step, not only at the end.
        EXPECT_DOUBLE_EQ(readZoom(file), step.level);
    }
    // The channel kept the focus and was not pressed.
    EXPECT_TRUE(form2->channel(3).has_focus());
    // The zoom keys neither pressed nor selected the focused channel.
    EXPECT_FALSE(form2->channel(3).Checked());
}

// Real key strokes through the X server into the login window's field, with the
// information window's hook installed.
TEST(InfoWindowHook, TypingInTheLoginFieldsIsUnaffected)
{
    test::TempFolder folder;
    test::writeTestSkin(folder.path());
    // The skin is looked up in the current folder first, so the working folder is moved to where
    // the test skin was written.
    test::CurrentDirectory cwd(folder.path());
    test::RecordingDialogs dialogs;
    TForm1 form1(test::application(), dialogs, folder.path());
    TForm2 form2(test::application(), dialogs, form1);
    // Installs the information window's hook, which the typing below must pass through untouched.
    form1.setInfoWindow(form2);
    form1.show();
    ASSERT_TRUE(test::waitUntil([&] { return form1.get_mapped(); }));
    form1.get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(test::waitUntil([&] { return form1.has_toplevel_focus(); }));
    form1.Uxm.grab_focus();

    gint status = 0;
    // Types a, b and 1, deletes the 1 with BackSpace, then types c, so the field must end as
    // "abc".
    ASSERT_TRUE(g_spawn_command_line_sync("xdotool key --delay 20 a b 1 BackSpace c", nullptr,
                                          nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(test::waitUntil([&] { return form1.Uxm.get_text() == "abc"; }));
    EXPECT_EQ(form1.Uxm.get_text(), "abc");
}

}  // namespace
}  // namespace quendrix
