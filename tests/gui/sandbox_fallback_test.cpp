// A machine without bubblewrap: the pages still show, outside the sandbox, and the user is
// told once what is missing. Runs in a mount namespace of its own where bwrap and its D-Bus
// proxy are masked by an empty device, which needs root (as scripts/test runs the tests).
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PageProbe.h"
#include "browser/WebBrowser.h"
#include "browser/WebSandbox.h"

namespace quendrix {
namespace {

using test::evaluate;
using test::waitUntil;

bool s_masked = false;

// Hides the programs of the sandbox from this process only.
bool maskSandboxPrograms()
{
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const char* program : {"/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy"}) {
        if (mount("/dev/null", program, nullptr, MS_BIND, nullptr) != 0)
            return false;
    }
    return true;
}

TEST(SandboxFallback, PagesShowUnconfinedAndTheUserIsToldOnceWhatIsMissing)
{
    if (!s_masked)
        GTEST_SKIP() << "cannot make a mount namespace here (needs root)";
    test::ReportServer server;
    server.addPage("one", "<!DOCTYPE html><p id='text'>first page</p>");
    server.addPage("two", "<!DOCTYPE html><p id='text'>second page</p>");
    Gtk::Window window;
    WebBrowser browser;
    window.add(browser.widget());
    window.show_all();
    std::vector<std::string> notices;
    browser.setNoticeHandler([&](const std::string& text) { notices.push_back(text); });

    for (const char* page : {"one", "two"}) {
        browser.Navigate(server.url(std::string("/page/") + page));
        ASSERT_TRUE(waitUntil([&] {
            return !browser.Busy() && webkit_web_view_get_uri(browser.view()) != nullptr &&
                   evaluate(browser.view(), "document.readyState") == "complete";
        }));
    }
    EXPECT_EQ(evaluate(browser.view(), "document.getElementById('text').textContent"),
              "second page");
    EXPECT_FALSE(WebSandbox::enabled());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("bubblewrap"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("xdg-dbus-proxy"), std::string::npos) << notices[0];
    const std::set<int> processes = test::webProcesses();
    ASSERT_FALSE(processes.empty());
    for (const int pid : processes)
        EXPECT_EQ(test::mountNamespace(pid), test::mountNamespace(getpid()));
}

}  // namespace
}  // namespace quendrix

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    quendrix::s_masked = quendrix::maskSandboxPrograms();
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
