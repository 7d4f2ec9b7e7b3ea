// Pages in the real WebKit view, sandboxed: what they can reach of the user's files, where
// their links go, and what their permission requests get. The program's home, data and
// configuration folders are a throwaway folder with a stand-in mail handler.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../unit/TestCertificate.h"
#include "PageProbe.h"
#include "TempDir.h"
#include "browser/PagePolicy.h"
#include "browser/PageWindow.h"
#include "browser/WebBrowser.h"
#include "browser/WebSandbox.h"
#include "protocol/ck.h"

namespace quendrix {
namespace {

using test::evaluate;
using test::waitUntil;

test::TempDir* s_home = nullptr;

// A text nobody else has, so that finding it anywhere means the file was read.
const std::string& secretText()
{
    // Static, so the text written into the file and the text searched for are the same; the
    // process id and a random number make it unlikely anywhere else.
    static const std::string text =
        "QuendrixSecret" + std::to_string(getpid()) + "x" + std::to_string(g_random_int());
    return text;
}

std::string secretPath()
{
    return s_home->file("secret.txt");
}

// Every address the mail handler was given, one per line; empty while the handler has not yet run,
// since a missing file reads as nothing.
std::string handledLinks()
{
    std::ifstream in(s_home->file("handled"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reports go back to the server the page came from.
constexpr char kReport[] =
    "<script>function report(what, text) {"
    " return fetch('/report?what=' + what + '&text=' + encodeURIComponent(text)); }</script>";

class PagePolicyTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_window.set_default_size(800, 600);
        m_window.add(m_browser.widget());
        m_window.show_all();
        ASSERT_TRUE(waitUntil([this] { return m_window.get_mapped(); }));
    }

    // Shows the page and keeps every address the view commits to from then on.
    void show(const std::string& name, const std::string& body)
    {
        // Every page carries the report script in its head, so a page's findings come back to this
        // server.
        m_server.addPage(name, std::string("<!DOCTYPE html><html><head><meta charset='utf-8'>") +
                                   kReport + "</head><body>" + body + "</body></html>");
        m_browser.Navigate(m_server.url("/page/" + name));
        // Connected only after Navigate but before the load can commit, since committing needs the
        // main loop that waitUntil runs.
        g_signal_connect(m_browser.view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_COMMITTED)
                                 static_cast<std::vector<std::string>*>(data)->push_back(
                                     webkit_web_view_get_uri(view));
                         }),
                         &m_committed);
        ASSERT_TRUE(waitUntil([this] {
            return !m_browser.Busy() &&
                   evaluate(m_browser.view(), "document.readyState") == "complete";
        }));
    }

    test::ReportServer m_server;
    // Declared before m_browser, so the view, destroyed first, can no longer call the handler that
    // appends here.
    std::vector<std::string> m_committed;
    Gtk::Window m_window;
    WebBrowser m_browser;
};

TEST_F(PagePolicyTest, TheWebProcessRunsInAMountNamespaceWithoutTheUsersFiles)
{
    // Skips on a machine without what the sandbox needs, naming the missing part, rather than
    // failing.
    if (const std::string missing = WebSandbox::missing(); !missing.empty())
        GTEST_SKIP() << "no sandbox on this machine, missing " << missing;
    show("plain", "<p>plain</p>");
    EXPECT_TRUE(WebSandbox::enabled());
    // Every web process must sit in a mount namespace other than this process's.
    const std::set<int> processes = test::webProcesses();
    ASSERT_FALSE(processes.empty());
    const std::string own = test::mountNamespace(getpid());
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(std::filesystem::exists(secretPath()));
    for (const int pid : processes) {
        EXPECT_NE(test::mountNamespace(pid), own) << "web process " << pid;
        // Its root is the sandbox's: the file the user has is not there at all.
        EXPECT_FALSE(
            std::filesystem::exists("/proc/" + std::to_string(pid) + "/root" + secretPath()))
            << "web process " << pid;
    }
}

TEST_F(PagePolicyTest, APageScriptReadsNothingOfAFileInTheHome)
{
    const std::string file = "file://" + secretPath();
    show("steal", "<iframe id='frame' src='" + file +
                      "'></iframe><script>"
                      "fetch('" +
                      file +
                      "').then(r => r.text())"
                      "  .then(t => report('fetch', 'read:' + t), e => report('fetch', 'refused'));"
                      "window.addEventListener('load', () => {"
                      "  let seen;"
                      "  try { const d = document.getElementById('frame').contentDocument;"
                      "        seen = d ? 'read:' + d.documentElement.outerHTML : 'no access'; }"
                      "  catch (e) { seen = 'blocked'; }"
                      "  report('frame', seen); });"
                      "</script>");
    // Both reports come asynchronously, so the test waits for the two before checking either.
    ASSERT_TRUE(waitUntil([this] {
        return m_server.report("fetch").has_value() && m_server.report("frame").has_value();
    }));
    EXPECT_EQ(m_server.report("fetch"), "refused");
    // No request the server saw may carry the secret, which covers the frame's report of anything
    // it read.
    for (const std::string& target : m_server.targets())
        EXPECT_EQ(target.find(secretText()), std::string::npos) << target;
    // No document from a file address was ever committed in the view.
    for (const std::string& address : m_committed)
        EXPECT_EQ(address.rfind("file:", 0), std::string::npos) << address;
}

TEST_F(PagePolicyTest, AMailLinkGoesToTheDesktopAndFileOrUnknownLinksLoadNothing)
{
    m_server.addPage("next", "<p>next</p>");
    show("links",
         "<a id='mail' href='mailto:someone@example.com?subject=clicked'>mail</a>"
         "<a id='file' href='file://" +
             secretPath() +
             "'>file</a>"
             "<a id='unknown' href='quendrix-nowhere:somewhere'>unknown</a>"
             "<a id='file-window' target='_blank' href='file://" +
             secretPath() +
             "'>file in a window</a>"
             "<a id='mail-window' target='_blank' href='mailto:other@example.com'>mail</a>"
             "<a id='next' href='/page/next'>next</a>"
             // Without a click, a page starts no program.
             "<script>location.href = 'mailto:unasked@example.com';"
             "setTimeout(() => report('unasked', 'tried'), 0);</script>");
    // The report is set after the script's own mailto assignment, so by then that attempt has been
    // decided.
    ASSERT_TRUE(waitUntil([this] { return m_server.report("unasked").has_value(); }));
    for (const char* link : {"file", "unknown", "file-window", "mail"})
        evaluate(m_browser.view(), std::string("document.getElementById('") + link + "').click()");
    ASSERT_TRUE(waitUntil([] { return handledLinks().find("someone@") != std::string::npos; }));
    // A new window's link is decided as the page's own: the desktop's, once clicked.
    evaluate(m_browser.view(), "document.getElementById('mail-window').click()");
    ASSERT_TRUE(waitUntil([] { return handledLinks().find("other@") != std::string::npos; }));
    evaluate(m_browser.view(), "document.getElementById('next').click()");
    // Exactly two commits, the links page and the next page, so neither the file nor the unknown
    // links loaded anything.
    ASSERT_TRUE(waitUntil([this] { return m_committed.size() == 2; }));

    // Exactly these two lines: the script's unasked mailto never reached the handler.
    EXPECT_EQ(handledLinks(),
              "mailto:someone@example.com?subject=clicked\nmailto:other@example.com\n");
    // The new-window links opened no page window.
    EXPECT_EQ(PageWindow::count(), 0u);
    EXPECT_EQ(m_committed,
              (std::vector<std::string>{m_server.url("/page/links"), m_server.url("/page/next")}));
}

TEST_F(PagePolicyTest, PermissionRequestsAreDeniedWithoutAsking)
{
    show("ask",
         "<script>"
         "navigator.geolocation.getCurrentPosition(() => report('geolocation', 'granted'),"
         "  e => report('geolocation', 'denied:' + e.code));"
         "Notification.requestPermission().then(p => report('notification', p));"
         "</script>");
    struct Case {
        const char* what;
        const char* answer;
    };
    // Geolocation error code 1 is PERMISSION_DENIED; both requests must be refused without any
    // question shown.
    for (const Case& expected : {Case{"geolocation", "denied:1"}, Case{"notification", "denied"}}) {
        ASSERT_TRUE(waitUntil([&] { return m_server.report(expected.what).has_value(); }))
            << expected.what;
        EXPECT_EQ(m_server.report(expected.what), expected.answer) << expected.what;
    }
}

TEST_F(PagePolicyTest, APageWhoseCertificateDoesNotVerifyDoesNotLoad)
{
    test::TempDir folder;
    // The self-signed certificate is not one the view trusts, so the handshake must fail.
    const auto certificate = test::makeSelfSigned(folder.file("server"), "IP:127.0.0.1");
    test::TestSite site({{"/page",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content("<p>should not show</p>", "text/html");
                          }}},
                        test::TestSite::Tls{certificate.certificateFile, certificate.keyFile});
    const std::string address = site.url("/page");

    // The load ends either way: failed, or with the client's error page in its place.
    bool finished = false;
    m_browser.Navigate(address);
    g_signal_connect(m_browser.view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             *static_cast<bool*>(data) = true;
                     }),
                     &finished);
    EXPECT_TRUE(waitUntil([&] { return finished && !m_browser.Busy(); }));
    // No request reached the handler, so nothing behind the certificate was fetched.
    EXPECT_EQ(site.requests("/page"), 0);
    const char* shown = webkit_web_view_get_uri(m_browser.view());
    // Whatever the view shows, it is not the server's body; the shown address is printed when this
    // fails.
    EXPECT_NE(evaluate(m_browser.view(), "document.body ? document.body.innerText : ''"),
              "should not show")
        << (shown != nullptr ? shown : "");
}

TEST_F(PagePolicyTest, EveryViewRunsInTheProgramsOneContext)
{
    // A view made in WebKit's default context would have neither the sandbox nor the
    // program's cache and memory settings.
    WebBrowser other;
    WebKitWebContext* context = webkit_web_view_get_context(m_browser.view());
    // Both views share one context, and it is not WebKit's default.
    EXPECT_EQ(webkit_web_view_get_context(other.view()), context);
    EXPECT_NE(context, webkit_web_context_get_default());
    EXPECT_EQ(webkit_web_context_get_cache_model(context), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The context's sandbox setting matches what WebSandbox reports.
    EXPECT_EQ(bool(webkit_web_context_get_sandbox_enabled(context)), WebSandbox::enabled());
}

TEST(PagePolicy, EachAddressGoesWhereItBelongsOnEveryPath)
{
    using Outcome = PagePolicy::Outcome;
    using Opening = PagePolicy::Opening;
    constexpr Outcome S = Outcome::Show, O = Outcome::Outside, R = Outcome::Refuse;
    // Saves the program's address so it can be put back; EXPECT_EQ never returns early, so the
    // restore at the end always runs.
    const std::string ownSite = weburl;
    weburl = "http://127.0.0.1:8848/";
    // The columns: same window by a click, same window by a script, new window by a click,
    // new window by a script.
    const struct {
        const char* address;
        Outcome sameClick, sameScript, newClick, newScript;
    } rows[] = {
        {"http://127.0.0.1:8848/form/main.asp?sjs=abcde", S, S, S, S},
        {"HTTP://127.0.0.1:8848/", S, S, S, S},
        {"https://127.0.0.1:8848/", S, S, O, R},
        {"http://127.0.0.1:8849/", S, S, O, R},
        {"http://www.example.com/", S, S, O, R},
        {"HTTPS://example.com/", S, S, O, R},
        {"about:blank", S, S, S, S},
        {"about:srcdoc", S, S, S, S},
        {"", R, R, S, S},
        {"file:///etc/passwd", R, R, R, R},
        {"FILE:///etc/passwd", R, R, R, R},
        {"about:config", R, R, R, R},
        {"data:text/html,<p>x</p>", R, R, R, R},
        {"blob:http://127.0.0.1:8848/0d5c1b2e", R, R, R, R},
        {"javascript:alert(1)", R, R, R, R},
        {"quendrix-nowhere:somewhere", R, R, R, R},
        {"no scheme at all", R, R, R, R},
        {"mailto:someone@example.com", O, R, O, R},
        {"MailTo:someone@example.com", O, R, O, R},
    };
    // Own-site and about:blank or about:srcdoc addresses show everywhere; other sites show in the
    // same window but go outside on a click and are refused from a script in a new window; an
    // empty address shows only in a new window; mailto goes outside only on a click; every other
    // scheme is refused.
    for (const auto& row : rows) {
        EXPECT_EQ(PagePolicy::decide(row.address, Opening::SameWindow, true), row.sameClick)
            << row.address << " in the same window by a click";
        EXPECT_EQ(PagePolicy::decide(row.address, Opening::SameWindow, false), row.sameScript)
            << row.address << " in the same window by a script";
        EXPECT_EQ(PagePolicy::decide(row.address, Opening::NewWindow, true), row.newClick)
            << row.address << " in a new window by a click";
        EXPECT_EQ(PagePolicy::decide(row.address, Opening::NewWindow, false), row.newScript)
            << row.address << " in a new window by a script";
    }
    // Puts back the address so later tests compare against their own site.
    weburl = ownSite;
}

// The stand-in desktop: a mail handler that writes down each address it is given.
void makeDesktop(const test::TempDir& home)
{
    namespace fs = std::filesystem;
    const fs::path data = home.path() / "data";
    const fs::path config = home.path() / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const std::string handler = home.file("mail-handler");
    // The handler appends its first argument as one line to the "handled" file that handledLinks
    // reads.
    test::writeFile(handler,
                    "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + home.file("handled") + "'\n");
    // 0755 lets the desktop entry run the handler.
    chmod(handler.c_str(), 0755);
    test::writeFile((data / "applications" / "quendrix-test-mail.desktop").string(),
                    "[Desktop Entry]\nType=Application\nName=Mail stand-in\nExec=" + handler +
                        " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
    test::writeFile((config / "mimeapps.list").string(),
                    "[Default Applications]\nx-scheme-handler/mailto=quendrix-test-mail.desktop\n");
    // The secret file the sandbox and script tests must never reach.
    test::writeFile(secretPath(), secretText() + "\n");
    // The last argument 1 overwrites existing values, so the user's real home and handlers never
    // take part.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
}

}  // namespace
}  // namespace quendrix

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // GLib reads these folders once, at their first use: set before anything asks.
    quendrix::test::TempDir home;
    // Points at a local of main, which outlives RUN_ALL_TESTS below.
    quendrix::s_home = &home;
    quendrix::makeDesktop(home);
    // GTK starts only after the environment is set, so GLib first reads the throwaway folders.
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
