// The browser's failed loads, new windows and downloads: the real WebKit view against a
// loopback server, real files in a temporary folder, a stand-in desktop browser.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ManualClock.h"
#include "PageProbe.h"
#include "TempDir.h"
#include "browser/DownloadWindow.h"
#include "browser/Downloads.h"
#include "browser/ErrorPage.h"
#include "browser/PageWindow.h"
#include "browser/SameSite.h"
#include "browser/SaveDialog.h"
#include "browser/WebBrowser.h"
#include "browser/WebKitLibrary.h"
#include "protocol/ck.h"

namespace quendrix {
namespace {

// The channel page the tests click through: 'same' opens /other in a new window on this site,
// 'external' opens another site in a new window, 'file' leads to the spreadsheet attachment and
// 'slow' to the download that never ends by itself.
constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>channel</title></head><body>"
    "<a id='same' target='_blank' href='/other'>article</a>"
    "<a id='external' target='_blank' href='http://www.example.com/'>elsewhere</a>"
    "<a id='file' href='/files/price.xls'>price list</a>"
    "<a id='slow' href='/files/slow.zip'>archive</a></body></html>";

// Gives the same bytes on every call, so a test can rebuild them to compare with the saved file;
// for example i = 300 gives (2100 + 300 / 256) & 0xff = 2101 & 0xff = 53.
std::string attachmentBytes()
{
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes;
}

// The site: a page that sets the session cookie, a page that names the cookie's user, a
// missing page, an attachment, and an attachment that never ends.
class Site {
public:
    // The port goes straight to the test site; ServiceDownShowsTheErrorPage passes the port of a
    // site it has just destroyed, so the retry reaches the same address again.
    explicit Site(int port = 0)
        : m_site(
              {{"/page",
                [](const httplib::Request&, httplib::Response& response) {
                    // This cookie is what /other echoes back, so a window opened from the page
                    // proves it shares the session when it reads "user=tester".
                    response.set_header("Set-Cookie", "user=tester; Path=/");
                    response.set_content(kPage, "text/html; charset=utf-8");
                }},
               {"/other",
                [](const httplib::Request& request, httplib::Response& response) {
                    // Echoes the request's Cookie header into #who; an empty paragraph means the
                    // cookie did not come along.
                    response.set_content("<!DOCTYPE html><title>article</title><p id='who'>" +
                                             request.get_header_value("Cookie") + "</p>",
                                         "text/html; charset=utf-8");
                }},
               {"/missing",
                [](const httplib::Request&, httplib::Response& response) {
                    // A 404 with a body of its own: for the main document the error page must
                    // replace this body, while the frame in /framed keeps it, as its title "server
                    // 404" shows.
                    response.status = 404;
                    response.set_content("<title>server 404</title>Not Found", "text/html");
                }},
               {"/framed",
                [](const httplib::Request&, httplib::Response& response) {
                    // The 404 here belongs to a sub-frame only, so the page itself must load and
                    // no error page may take its place.
                    response.set_content("<!DOCTYPE html><title>framed</title>"
                                         "<iframe id='frame' src='/missing'></iframe>",
                                         "text/html; charset=utf-8");
                }},
               {"/go",
                [](const httplib::Request&, httplib::Response& response) {
                    // The attachment arrives as the answer to a different address than the one
                    // navigated to, which DocumentAnswerTest checks is still saved.
                    response.set_redirect("/files/notes.txt");
                }},
               {"/files/price.xls",
                [](const httplib::Request&, httplib::Response& response) {
                    // The attachment header and its filename decide the download; that filename is
                    // the name the save question is asked with.
                    response.set_header("Content-Disposition", "attachment; filename=\"price.xls\"");
                    response.set_content(attachmentBytes(), "application/vnd.ms-excel");
                }},
               {"/files/notes.txt",
                [](const httplib::Request&, httplib::Response& response) {
                    response.set_header("Content-Disposition", "attachment; filename=\"notes.txt\"");
                    // Plain text the engine could display; only the Content-Disposition header
                    // makes it a download.
                    response.set_content("plain notes", "text/plain");
                }},
               {"/files/sheet.pdf",
                [](const httplib::Request&, httplib::Response& response) {
                    // No Content-Disposition header, so the PDF is meant to stay in the view and
                    // no save question comes.
                    response.set_content("%PDF-1.4\n%%EOF\n", "application/pdf");
                }},
               {"/files/slow.zip",
                [this](const httplib::Request&, httplib::Response& response) {
                    // Each call sends 16384 bytes, then waits up to 200 ms; returning false ends
                    // the stream, which happens only once the destructor has set m_stopping, so
                    // the download stays under way until it is cancelled or the Site goes.
                    response.set_chunked_content_provider(
                        "application/zip", [this](size_t, httplib::DataSink& sink) {
                            const std::string part(16384, 'z');
                            sink.write(part.data(), part.size());
                            std::unique_lock lock(m_mutex);
                            // The predicate returns at once when m_stopping is already set and
                            // guards against spurious wake-ups, so a stopping site is never held
                            // up by a full 200 ms wait.
                            m_stopped.wait_for(lock, std::chrono::milliseconds(200),
                                               [this] { return m_stopping; });
                            return !m_stopping;
                        });
                }}},
              port)
    {
    }
    // The flag is set under the lock before every waiter is woken, so no provider can check the
    // predicate between the two and miss it; the test site, destroyed right after this body, then
    // sees the endless stream end.
    ~Site()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stopped.notify_all();
    }

    int port() const { return m_site.port(); }
    std::string base() const { return m_site.url("/"); }
    // Counts requests for /page only; ServiceDownShowsTheErrorPage uses it to show the page was
    // fetched once, by the retry click.
    int pageRequests() const { return m_site.requests("/page"); }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    // Written once, by the destructor, and read by the providers, both only under m_mutex.
    bool m_stopping = false;
    test::TestSite m_site;  // last: it stops before what its routes use goes
};

using test::waitUntil;

// Answers the save question with a fixed folder and records what it was asked.
class ScriptedSave : public ISaveDialog {
public:
    // Records what it was asked and returns the scripted answer; an answer left unset is a
    // declined question, which DeclinedSaveQuestionDownloadsNothing relies on.
    std::optional<std::string> askSavePath(Gtk::Window*, const std::string& folder,
                                           const std::string& name) override
    {
        askedFolder = folder;
        askedName = name;
        return answer;
    }
    std::optional<std::string> answer;
    std::string askedFolder;
    std::string askedName;
};

// Only visible toplevels count, and the first match wins; nullptr when none, so tests poll it
// through waitUntil until the window appears or goes.
Gtk::Window* windowTitled(const std::string& title)
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_visible() && window->get_title() == title)
            return window;
    return nullptr;
}

// Depth-first through containers; a Gtk::Button is itself a container, so a button whose label
// differs still has its children searched.
Gtk::Button* buttonLabelled(Gtk::Widget& widget, const std::string& label)
{
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button != nullptr && button->get_label() == label)
        return button;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            if (Gtk::Button* found = buttonLabelled(*child, label))
                return found;
    return nullptr;
}

// The progress window has counted received bytes.
bool progressShown(Gtk::Widget& widget)
{
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
        label != nullptr && label->get_text().find("已接收") != Glib::ustring::npos)
        return true;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            if (progressShown(*child))
                return true;
    return false;
}

// A missing file reads as an empty string, so a wait on the record file simply keeps polling until
// the script has written it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry, files and folders alike, so a partial or temporary file left beside the
// saved one makes the count wrong.
std::size_t filesIn(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

class PageEventsTest : public testing::Test {
protected:
    // The desktop's browser for http is a script that writes down its argument: set before
    // anything asks GIO for an application.
    static void SetUpTestSuite()
    {
        // One folder for the whole suite, because GIO reads the default handlers once; deleted in
        // TearDownTestSuite.
        s_desktop = new test::TempDir();
        const auto data = s_desktop->path() / "data";
        const auto config = s_desktop->path() / "config";
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        const std::string script = s_desktop->file("browser.sh");
        // The script appends its first argument as one line to opened.txt, so a test compares the
        // whole file with the single address it expects.
        test::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                    s_desktop->file("opened.txt") + "'\n");
        // owner_all includes the execute bit, which the desktop entry's Exec line needs.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // The %u hands the address to the script as its first argument; the entry claims both http
        // and https.
        test::writeFile((data / "applications" / "stand-in-browser.desktop").string(),
                        "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + script +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        test::writeFile((config / "mimeapps.list").string(),
                        "[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
                        "x-scheme-handler/https=stand-in-browser.desktop\n");
        // TRUE overwrites values already in the environment, so the user's own handlers never take
        // part.
        g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
    }
    static void TearDownTestSuite()
    {
        delete s_desktop;
        s_desktop = nullptr;
    }

    void SetUp() override
    {
        // Retries come only when a test moves the clock.
        PageClock::use(&m_clock);
        // A fresh site per test, so request counts start at zero and a test that destroys its site
        // leaves the next one unaffected.
        m_site = std::make_unique<Site>();
        weburl = m_site->base();
        Downloads::setSaveDialog(&m_save);
        m_window.set_default_size(900, 600);
        m_window.add(m_browser.widget());
        m_window.show_all();
        // Fails the test early when the window never maps, rather than letting every later wait
        // time out.
        ASSERT_TRUE(waitUntil([this] { return m_window.get_mapped(); }));
    }

    void TearDown() override
    {
        // Closes whatever windows the test opened, so counts and title searches in the next test
        // start from nothing, and undoes the save dialog and clock set in SetUp.
        PageWindow::closeAll();
        DownloadWindow::closeAll();
        Downloads::setSaveDialog(nullptr);
        PageClock::use(nullptr);
    }

    std::string evaluate(const std::string& script)
    {
        return test::evaluate(m_browser.view(), script);
    }

    // Waits until the view shows a document whose script gives the expected text.
    bool shows(WebKitWebView* view, const std::string& script, const std::string& expected)
    {
        // Evaluating only once loading has stopped keeps a value from the previous document from
        // passing as the new one.
        return waitUntil([&] {
            return !webkit_web_view_is_loading(view) && test::evaluate(view, script) == expected;
        });
    }
    bool shows(const std::string& script, const std::string& expected)
    {
        return shows(m_browser.view(), script, expected);
    }

    void loadPage()
    {
        m_browser.Navigate(m_site->base() + "page");
        ASSERT_TRUE(shows("document.title", "channel"));
    }

    // Shared by every test of the suite; created in SetUpTestSuite before any test runs.
    static inline test::TempDir* s_desktop = nullptr;
    test::ManualClock m_clock;
    std::unique_ptr<Site> m_site;
    ScriptedSave m_save;
    test::TempDir m_folder;
    Gtk::Window m_window;
    WebBrowser m_browser;
};

// Gives '' when there is no #reason element, so an ordinary page reads as showing no error.
constexpr char kReason[] =
    "document.getElementById('reason') ? "
    "document.getElementById('reason').textContent : ''";

TEST_F(PageEventsTest, HttpErrorShowsTheErrorPageInsteadOfTheServersBody)
{
    const std::string address = m_site->base() + "missing";
    m_browser.Navigate(address);
    // The reason text must be the one the program derives for status 404, not the server's own
    // body.
    ASSERT_TRUE(shows(kReason, httpFailureReason(404)));
    EXPECT_EQ(evaluate("document.getElementById('address').textContent"), address);
    EXPECT_EQ(evaluate("document.getElementById('retry').textContent"), "重试");
    // The channels still load from the error page.
    loadPage();
}

TEST_F(PageEventsTest, ServiceDownShowsTheErrorPageAndRetryLoadsOnceItIsBack)
{
    // Keeps the port, then destroys the site so nothing listens there and the load is refused.
    const int port = m_site->port();
    m_site.reset();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/page";
    m_browser.Navigate(address);
    ASSERT_TRUE(shows(kReason, loadFailure::kRefused));

    m_site = std::make_unique<Site>(port);
    // A second site on the same port; the check fails the test if another program took the port
    // meanwhile.
    ASSERT_EQ(m_site->port(), port);
    // Nothing has gone back by itself: the only retry waits on the clock, 2 s ahead.
    EXPECT_EQ(m_clock.armed(), 1);
    EXPECT_EQ(m_clock.dueIn(), std::chrono::milliseconds(2000));
    // Only this click may load the page: a count of one request shows no automatic retry reached
    // the server, since the clock never moved.
    evaluate("document.getElementById('retry').click()");
    ASSERT_TRUE(shows("document.title", "channel"));
    EXPECT_EQ(m_site->pageRequests(), 1);
}

TEST_F(PageEventsTest, CertificateErrorStopsWithNoWayPast)
{
    test::TempDir keys;
    const std::string certificate = keys.file("cert.pem");
    const std::string key = keys.file("key.pem");
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
        " -out " + certificate;
    // Starts at 1 so a spawn that fails without setting it cannot pass as success.
    gint status = 1;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
    test::TestSite site({{"/page",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content("<title>behind</title>", "text/html");
                          }}},
                        test::TestSite::Tls{certificate, key});

    m_browser.Navigate(site.url("/page"));
    EXPECT_TRUE(shows(kReason, loadFailure::kCertificate));
    // The retry link is all the page offers: nothing leads on past the certificate, and
    // nothing tries again by itself.
    EXPECT_EQ(evaluate("document.querySelectorAll('a, button, input, form').length"), "1");
    EXPECT_EQ(evaluate("document.getElementById('auto') === null"), "true");
    EXPECT_EQ(m_clock.armed(), 0);
    // The TLS handshake fails before any request reaches the handler, so the count stays at zero.
    EXPECT_EQ(site.requests("/page"), 0);
}

TEST(SameSite, ComparesSchemeHostAndPort)
{
    struct Case {
        const char* address;
        const char* base;
        bool same;
    };
    // Host names compare without case, an explicit default port (80 or 443) equals none, and
    // scheme, port or host differing in any way, a host that only starts with the site's, a
    // non-http address or an unparsable one are all another site.
    const Case cases[] = {
        {"http://info.example.cn/form/a.asp", "http://info.example.cn/", true},
        {"http://INFO.example.cn:80/x", "http://info.example.cn/", true},
        {"https://info.example.cn/x", "https://info.example.cn:443/", true},
        {"https://info.example.cn/x", "http://info.example.cn/", false},
        {"http://info.example.cn:8080/x", "http://info.example.cn/", false},
        {"http://other.example.cn/", "http://info.example.cn/", false},
        {"http://info.example.cn.evil.net/", "http://info.example.cn/", false},
        {"about:blank", "http://info.example.cn/", false},
        {"not an address", "http://info.example.cn/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameSite(c.address, c.base), c.same) << c.address << " against " << c.base;
}

TEST_F(PageEventsTest, SameSiteNewWindowSharesTheSessionAndClosesOnItsOwn)
{
    loadPage();
    evaluate("document.getElementById('same').click()");
    // count() is the number of open page windows; exactly one shows the link opened one window,
    // not zero or two.
    ASSERT_TRUE(waitUntil([] { return PageWindow::count() == 1; }));
    Gtk::Window* opened = nullptr;
    // The assignment inside the lambda keeps the window found on the poll that succeeded.
    ASSERT_TRUE(waitUntil([&] { return (opened = windowTitled("article")) != nullptr; }));
    // Checks the window titled "article" is a PageWindow and not some other toplevel.
    auto* page = dynamic_cast<PageWindow*>(opened);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->get_decorated());
    // The cookie set by /page reached /other, so the new window's view shares the main view's
    // session.
    EXPECT_TRUE(shows(page->view(), "document.getElementById('who').textContent", "user=tester"));
    EXPECT_NE(buttonLabelled(*page, "后退"), nullptr);
    EXPECT_NE(buttonLabelled(*page, "刷新"), nullptr);

    // Closing the page window leaves the main window shown and its page as it was.
    page->close();
    ASSERT_TRUE(waitUntil([] { return PageWindow::count() == 0; }));
    EXPECT_TRUE(m_window.get_visible());
    EXPECT_EQ(evaluate("document.title"), "channel");
}

TEST_F(PageEventsTest, OtherSiteGoesToTheDesktopsBrowser)
{
    loadPage();
    evaluate("document.getElementById('external').click()");
    const std::string record = s_desktop->file("opened.txt");
    // The record must hold exactly this one line; no page window may open for another site, and
    // the channel page stays.
    ASSERT_TRUE(waitUntil([&] { return readFile(record) == "http://www.example.com/\n"; }));
    EXPECT_EQ(PageWindow::count(), 0u);
    EXPECT_EQ(evaluate("document.title"), "channel");
}

TEST_F(PageEventsTest, AttachmentIsSavedUnderTheChosenName)
{
    // The target's name differs from the served one, so the file's presence proves the chosen path
    // was used rather than the suggested name.
    const std::string target = m_folder.file("价格表.xls");
    m_save.answer = target;
    loadPage();
    evaluate("document.getElementById('file').click()");
    Gtk::Window* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = windowTitled("下载完成")) != nullptr; }));
    EXPECT_EQ(m_save.askedName, "price.xls");
    // The question starts in the user's download folder, or in the home folder when GLib knows
    // none.
    EXPECT_EQ(m_save.askedFolder, g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                      ? g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                      : g_get_home_dir());
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print both 70000-byte strings.
    EXPECT_TRUE(readFile(target) == attachmentBytes());
    // Exactly one file: nothing partial or temporary is left beside the saved one.
    EXPECT_EQ(filesIn(m_folder.path()), 1u);
    EXPECT_NE(buttonLabelled(*done, "打开文件"), nullptr);
    EXPECT_NE(buttonLabelled(*done, "打开所在文件夹"), nullptr);
    // The page that linked to it stays.
    EXPECT_EQ(evaluate("document.title"), "channel");
}

TEST_F(PageEventsTest, AttachmentThatTheEngineCouldShowIsSavedAllTheSame)
{
    const std::string target = m_folder.file("notes.txt");
    m_save.answer = target;
    loadPage();
    // Navigated to directly rather than clicked; though the engine could show text/plain, the
    // attachment header still makes it a download.
    m_browser.Navigate(m_site->base() + "files/notes.txt");
    ASSERT_TRUE(waitUntil([&] { return windowTitled("下载完成") != nullptr; }));
    EXPECT_EQ(m_save.askedName, "notes.txt");
    EXPECT_EQ(readFile(target), "plain notes");
    EXPECT_EQ(evaluate("document.title"), "channel");
}

TEST_F(PageEventsTest, PdfStaysInTheWindow)
{
    m_save.answer = m_folder.file("sheet.pdf");
    loadPage();
    const std::string address = m_site->base() + "files/sheet.pdf";
    m_browser.Navigate(address);
    ASSERT_TRUE(waitUntil([&] {
        const char* shown = webkit_web_view_get_uri(m_browser.view());
        // The null check must come first, since comparing a std::string with a null pointer is
        // undefined.
        return !webkit_web_view_is_loading(m_browser.view()) && shown != nullptr &&
               shown == address;
    }));
    // An empty name means the save question was never asked.
    EXPECT_EQ(m_save.askedName, "");
    EXPECT_EQ(filesIn(m_folder.path()), 0u);
}

TEST_F(PageEventsTest, CancelledDownloadLeavesNoFile)
{
    m_save.answer = m_folder.file("archive.zip");
    loadPage();
    evaluate("document.getElementById('slow').click()");
    Gtk::Window* progress = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (progress = windowTitled("下载 archive.zip")) != nullptr; }));
    // The cancel button on the progress window named after the chosen file.
    Gtk::Button* cancel = buttonLabelled(*progress, "取消");
    ASSERT_NE(cancel, nullptr);
    // Under way: some of it has come.
    ASSERT_TRUE(waitUntil([&] { return progressShown(*progress); }));
    // clicked() emits the button's signal as a real click would.
    cancel->clicked();
    // After the window reporting an unfinished download appears, the folder must be empty, so the
    // partial file is gone.
    ASSERT_TRUE(waitUntil([&] { return windowTitled("下载未完成") != nullptr; }));
    EXPECT_EQ(filesIn(m_folder.path()), 0u);
}

TEST_F(PageEventsTest, DeclinedSaveQuestionDownloadsNothing)
{
    // m_save.answer is left unset here, so the save question is declined.
    loadPage();
    evaluate("document.getElementById('file').click()");
    // The name confirms the question was asked for this attachment before the test checks that
    // nothing followed.
    ASSERT_TRUE(waitUntil([&] { return m_save.askedName == "price.xls"; }));
    // Nothing is written and no window tells of a download that never began.
    ASSERT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(m_browser.view()); }));
    EXPECT_EQ(filesIn(m_folder.path()), 0u);
    // No progress window may exist for a download that never began.
    EXPECT_EQ(windowTitled("下载 price.xls"), nullptr);
}

// The answers that decide between the error page, a download and the page itself, told from a
// frame's both by the engine's own entry (WebKitGTK 2.40) and by the way older engines take.
class DocumentAnswerTest : public PageEventsTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The library's table is const as handed out; the cast lets this test switch the newer
        // entry off and back on.
        m_library = const_cast<WebKitLibrary*>(WebKitLibrary::get());
        ASSERT_NE(m_library, nullptr);
        // Kept so TearDown can put back the real entry whatever this test changes.
        m_entry = m_library->response_policy_decision_is_main_frame_main_resource;
        // The run with the entry needs it; an older library skips that run instead of failing.
        if (GetParam() && m_entry == nullptr)
            GTEST_SKIP() << m_library->soname << " is older than the entry";
        // The run without the entry clears it before any page is loaded, so the browser takes the
        // older path even where the entry exists.
        if (!GetParam())
            m_library->response_policy_decision_is_main_frame_main_resource = nullptr;
        PageEventsTest::SetUp();
    }
    void TearDown() override
    {
        PageEventsTest::TearDown();
        // m_library stays null when the assertion above failed, so nothing is restored then.
        if (m_library != nullptr)
            m_library->response_policy_decision_is_main_frame_main_resource = m_entry;
    }

    WebKitLibrary* m_library = nullptr;
    // decltype keeps the exact function pointer type of the table's field.
    decltype(WebKitLibrary::response_policy_decision_is_main_frame_main_resource) m_entry = nullptr;
};

TEST_P(DocumentAnswerTest, MissingDocumentShowsTheErrorPage)
{
    m_browser.Navigate(m_site->base() + "missing");
    EXPECT_TRUE(shows(kReason, httpFailureReason(404)));
}

TEST_P(DocumentAnswerTest, MissingFrameLeavesThePage)
{
    m_browser.Navigate(m_site->base() + "framed");
    // The frame's title shows the server's own 404 body kept inside the frame.
    ASSERT_TRUE(shows("document.getElementById('frame').contentDocument.title", "server 404"));
    EXPECT_EQ(evaluate("document.title"), "framed");
    // kReason gives '' because no error page replaced the document.
    EXPECT_EQ(evaluate(kReason), "");
}

TEST_P(DocumentAnswerTest, AttachmentIsSavedAlsoBehindARedirect)
{
    // Once directly and once through the /go redirect, on each engine path.
    for (const char* path : {"files/notes.txt", "go"}) {
        SCOPED_TRACE(path);
        // path[0] is 'f' or 'g', giving notes-f.txt and notes-g.txt, so the second round cannot
        // pass on the first round's file.
        const std::string target = m_folder.file(std::string("notes-") + path[0] + ".txt");
        m_save.answer = target;
        loadPage();
        m_browser.Navigate(m_site->base() + path);
        ASSERT_TRUE(waitUntil([&] { return windowTitled("下载完成") != nullptr; }));
        EXPECT_EQ(readFile(target), "plain notes");
        EXPECT_EQ(evaluate("document.title"), "channel");
        // Closes the finished window and waits until it is gone, so the next round's wait sees
        // only its own window.
        DownloadWindow::closeAll();
        ASSERT_TRUE(waitUntil([&] { return windowTitled("下载完成") == nullptr; }));
    }
}

// testing::Bool() runs every test twice, named by whether the engine's entry is used.
INSTANTIATE_TEST_SUITE_P(Engines, DocumentAnswerTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTheEntry" : "WithoutTheEntry";
                         });

}  // namespace
}  // namespace quendrix
