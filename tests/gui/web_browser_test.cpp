// The real WebKit view against a loopback server, with the application-wide hook in place.
#include <dirent.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <httplib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "PageProbe.h"
#include "TempDir.h"
#include "browser/WebBrowser.h"
#include "info/BrowserKeyboard.h"
#include "protocol/ck.h"
#include "settings/ViewSettings.h"

namespace quendrix {
namespace {

// The paragraph's text is not ASCII, so the textContent and clipboard checks also show UTF-8
// passing through unchanged; the two inputs are the start and the end of the Tab test.
constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>t</title></head>"
    "<body><p id='text'>Quendrix 页面文字</p><input id='first'><input id='second'></body></html>";

// Serves kPage and counts the requests; the first answer can be held back.
class PageServer {
public:
    // The /page handler waits until m_release is true, or for at most 20 seconds, and then answers
    // with kPage either way; while hold() is in force a request stays open, which keeps the
    // browser Busy.
    PageServer()
        : m_site({{"/page", [this](const httplib::Request&, httplib::Response& response) {
                       std::unique_lock lock(m_mutex);
                       m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_release; });
                       response.set_content(kPage, "text/html; charset=utf-8");
                   }}})
    {
    }
    // The flag is released before the members go, so a handler still held wakes at once rather
    // than sitting out its 20 seconds while the site stops.
    ~PageServer() { release(); }

    std::string url() const { return m_site.url("/page"); }
    int requests() const { return m_site.requests("/page"); }
    // Only the next requests are affected: one already past its wait has been answered.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_release = false;
    }
    // The flag is set under the lock and the notification is sent after it is dropped; a handler
    // that has not begun waiting yet still sees the flag through its predicate, so no wake-up is
    // lost.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // True from the start: requests are answered at once unless hold() was called.
    bool m_release = true;
    test::TestSite m_site;  // last: it stops before what its route uses goes
};

// The WebKit web processes this process has started (through bubblewrap when sandboxed).
using test::webProcesses;

using test::waitUntil;

// Each test gets one shown window holding the browser's widget, with a process-wide GDK event
// handler that offers every event to forwardBrowserMessage before GTK sees it.
class WebBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_window.set_default_size(962, 578);
        m_window.add(m_browser.widget());
        m_window.show_all();
        // Set before the handler goes in, because the static hook finds the fixture only through
        // this pointer.
        s_current = this;
        gdk_event_handler_set(&WebBrowserTest::hook, nullptr, nullptr);
        ASSERT_TRUE(waitUntil([this] { return m_window.get_mapped(); }));
    }

    void TearDown() override
    {
        // Puts back plain dispatch through gtk_main_do_event; the unary plus turns the captureless
        // lambda into the function pointer GDK takes.
        gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(
                                  +[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }),
                              nullptr, nullptr);
        s_current = nullptr;
    }

    // An event that forwardBrowserMessage reports as handled never reaches GTK; any other event,
    // or any event once s_current is null, goes through GTK's own dispatch.
    static void hook(GdkEvent* event, gpointer)
    {
        if (s_current != nullptr &&
            forwardBrowserMessage(&s_current->m_browser, s_current->m_activeobj, event))
            return;
        gtk_main_do_event(event);
    }

    // Busy alone is not waited on: the view must also have a URI and its document must be
    // complete, so the scripts a test runs next see the whole page. A failed ASSERT here ends only
    // loadPage, not the test that called it.
    void loadPage()
    {
        m_browser.Navigate(m_server.url());
        ASSERT_TRUE(waitUntil([this] {
            return !m_browser.Busy() && webkit_web_view_get_uri(m_browser.view()) != nullptr &&
                   evaluate("document.readyState") == "complete";
        }));
    }

    // Runs a script in the page and returns its result as text.
    std::string evaluate(const std::string& script)
    {
        return test::evaluate(m_browser.view(), script);
    }

    // Real key strokes through the X server's test extension, into the focused window:
    // synthetic events sent to a window never reach GTK's input handling.
    static void typeKeys(Gtk::Window& window, const std::string& keys)
    {
        gdk_window_focus(window.get_window()->gobj(), GDK_CURRENT_TIME);
        ASSERT_TRUE(waitUntil([&] { return window.has_toplevel_focus(); }));
        gint status = 0;
        // The strokes go 20 ms apart, and xdotool must exit with status 0 for the test to go on.
        const std::string command = "xdotool key --delay 20 " + keys;
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_EQ(status, 0);
    }

    // The view itself (widget() is only the place that holds it), in the focused window:
    // without a window manager the focus follows the pointer, which earlier tests leave
    // anywhere.
    void focusPage()
    {
        gdk_window_focus(m_window.get_window()->gobj(), GDK_CURRENT_TIME);
        ASSERT_TRUE(waitUntil([this] { return m_window.has_toplevel_focus(); }));
        GtkWidget* view = GTK_WIDGET(m_browser.view());
        // The test then waits until GTK reports the view as focused, so the keys that follow are
        // sent to the page.
        gtk_widget_grab_focus(view);
        ASSERT_TRUE(waitUntil([view] { return gtk_widget_has_focus(view); }));
    }

    // Static because the GDK handler is a plain function that is given no user data here.
    static WebBrowserTest* s_current;
    PageServer m_server;
    Gtk::Window m_window;
    WebBrowser m_browser;
    std::shared_ptr<IInPlaceActiveObject> m_activeobj;
};

WebBrowserTest* WebBrowserTest::s_current = nullptr;

// Holding the answer keeps the load open, so Busy can be seen true while exactly one request has
// arrived; it must turn false once the answer is released.
TEST_F(WebBrowserTest, NavigateLoadsThePageAndBusyReportsTheLoad)
{
    EXPECT_FALSE(m_browser.Busy());
    m_server.hold();
    m_browser.Navigate(m_server.url());
    EXPECT_TRUE(waitUntil([this] { return m_browser.Busy() && m_server.requests() == 1; }));
    m_server.release();
    EXPECT_TRUE(waitUntil([this] { return !m_browser.Busy(); }));
    EXPECT_EQ(evaluate("document.getElementById('text').textContent"), "Quendrix 页面文字");
}

// Before any navigation there is no view, no application object and no web process; loading the
// page creates both the view and the process.
TEST_F(WebBrowserTest, NothingOfWebKitIsMadeBeforeItIsNeeded)
{
    EXPECT_FALSE(m_browser.hasView());
    EXPECT_FALSE(m_browser.Busy());
    EXPECT_EQ(m_browser.Application(), nullptr);
    EXPECT_TRUE(webProcesses().empty());
    loadPage();
    EXPECT_TRUE(m_browser.hasView());
    EXPECT_FALSE(webProcesses().empty());
}

// Prewarm must create the view and start a web process without asking for the page; the load that
// follows then uses that same set of processes and leaves no history to go back to.
TEST_F(WebBrowserTest, PrewarmStartsTheWebProcessThatThenShowsThePageWithNothingToGoBackTo)
{
    m_browser.Prewarm();
    ASSERT_TRUE(m_browser.hasView());
    ASSERT_TRUE(waitUntil([] { return !webProcesses().empty(); }));
    ASSERT_TRUE(waitUntil([this] { return !m_browser.Busy(); }));
    const std::set<int> warmed = webProcesses();
    EXPECT_EQ(m_server.requests(), 0);

    loadPage();
    EXPECT_EQ(m_server.requests(), 1);
    EXPECT_EQ(webProcesses(), warmed);
    EXPECT_FALSE(webkit_web_view_can_go_back(m_browser.view()));
}

// Prewarm on a page already shown must neither reload it nor start a new request.
TEST_F(WebBrowserTest, PrewarmLeavesAShownPageAlone)
{
    loadPage();
    m_browser.Prewarm();
    EXPECT_FALSE(m_browser.Busy());
    EXPECT_EQ(webkit_web_view_get_uri(m_browser.view()), m_server.url());
    EXPECT_EQ(evaluate("document.getElementById('text').textContent"), "Quendrix 页面文字");
    EXPECT_EQ(m_server.requests(), 1);
}

TEST_F(WebBrowserTest, NavigateRefusesAnUnparsableUrl)
{
    EXPECT_THROW(m_browser.Navigate("not a url"), NavigationError);
}

// The clipboard is set to other text first, so finding the page text in it proves that the copy
// replaced it.
TEST_F(WebBrowserTest, ControlAThenControlCCopiesThePageText)
{
    loadPage();
    focusPage();
    auto clipboard = Gtk::Clipboard::get();
    clipboard->set_text("before");
    typeKeys(m_window, "ctrl+a ctrl+c");
    EXPECT_TRUE(waitUntil([&] {
        return clipboard->wait_for_text().find("Quendrix 页面文字") != Glib::ustring::npos;
    }));
}

// The first input is focused by script, so the Tab is measured from a known element.
TEST_F(WebBrowserTest, TabMovesTheFocusToTheNextInput)
{
    loadPage();
    focusPage();
    evaluate("document.getElementById('first').focus()");
    ASSERT_EQ(evaluate("document.activeElement.id"), "first");
    typeKeys(m_window, "Tab");
    EXPECT_TRUE(waitUntil([this] { return evaluate("document.activeElement.id") == "second"; }));
}

// A reload is seen as a second request reaching the server.
TEST_F(WebBrowserTest, F5ReloadsThePage)
{
    loadPage();
    focusPage();
    ASSERT_EQ(m_server.requests(), 1);
    typeKeys(m_window, "F5");
    EXPECT_TRUE(waitUntil([this] { return m_server.requests() == 2; }));
}

// The pointer over the page, the wheel turned through the X server's test extension.
void wheel(Gtk::Window& window, const std::string& buttons)
{
    // The pointer goes 200 pixels right and down from the window's origin, in screen coordinates,
    // so it lies over the page; in X, buttons 4 and 5 are the wheel turned up and down.
    int x = 0;
    int y = 0;
    window.get_window()->get_origin(x, y);
    const std::string command = "xdotool mousemove " + std::to_string(x + 200) + " " +
                                std::to_string(y + 200) + " " + buttons;
    gint status = 0;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
}

bool zoomedTo(WebKitWebView* view, double level)
{
    // Waits for the level rather than reading it once, and compares within 1e-6 because zoom
    // levels are doubles.
    return waitUntil([=] { return std::abs(webkit_web_view_get_zoom_level(view) - level) < 1e-6; });
}

TEST_F(WebBrowserTest, ControlWheelZoomsEveryPageAndKeepsTheLevel)
{
    test::TempDir folder;
    // Points the settings at a temporary folder so the kept zoom is written there; it is cleared
    // at the end so later tests write nothing.
    cfgfile = folder.file("config.ini");
    loadPage();
    focusPage();
    Gtk::Window second;
    WebBrowser other;
    second.add(other.widget());
    WebKitWebView* view = m_browser.view();
    ASSERT_TRUE(zoomedTo(other.view(), 1.0));

    wheel(m_window, "keydown ctrl click 4 keyup ctrl");
    // One notch up takes 1.0 to 1.1 in this view and in the other window's view, and the file
    // keeps 1.1; two notches down then give 0.9.
    EXPECT_TRUE(zoomedTo(view, 1.1));
    EXPECT_TRUE(zoomedTo(other.view(), 1.1));
    EXPECT_DOUBLE_EQ(readZoom(viewFileFor(cfgfile)), 1.1);
    wheel(m_window, "keydown ctrl click 5 click 5 keyup ctrl");
    EXPECT_TRUE(zoomedTo(view, 0.9));
    // The wheel alone scrolls and leaves the zoom.
    wheel(m_window, "click 4");
    EXPECT_TRUE(zoomedTo(view, 0.9));
    EXPECT_DOUBLE_EQ(readZoom(viewFileFor(cfgfile)), 0.9);
    cfgfile.clear();
}

// Each case has a folder of its own. zoom=150 reads as 150 percent, giving 1.5; 9000, 1e3 and
// bytes that are no settings text all leave the level at 1.0.
TEST_F(WebBrowserTest, PagesOfTheNextSessionStartAtTheKeptLevel)
{
    test::TempDir folder;
    struct Case {
        const char* stored;
        double level;
    };
    const Case cases[] = {{"[view]\nzoom=150\n", 1.5}, {"[view]\nzoom=9000\n", 1.0},
                          {"[view]\nzoom=1e3\n", 1.0}, {"\x01\x02", 1.0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string settings = folder.file(std::to_string(++n));
        std::filesystem::create_directory(settings);
        test::writeFile(settings + "/view.ini", c.stored);
        cfgfile = settings + "/config.ini";
        WebBrowser next;
        next.Navigate(m_server.url());
        EXPECT_TRUE(zoomedTo(next.view(), c.level));
    }
    cfgfile.clear();
}

// Keys typed into another window must reach its entry as GTK handles them: a, b, 1, then BackSpace
// removes the 1, and c gives "abc".
TEST_F(WebBrowserTest, TypingInAnotherWindowIsLeftToTheToolkit)
{
    loadPage();
    Gtk::Window other;
    Gtk::Entry entry;
    other.add(entry);
    other.show_all();
    ASSERT_TRUE(waitUntil([&] { return other.get_mapped(); }));
    entry.grab_focus();
    typeKeys(other, "a b 1 BackSpace c");
    EXPECT_TRUE(waitUntil([&] { return entry.get_text() == "abc"; }));
    EXPECT_EQ(entry.get_text(), "abc");
}

}  // namespace
}  // namespace quendrix
