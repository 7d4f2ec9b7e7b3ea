// A page that comes back by itself: the error page's retry schedule under a clock the test
// moves, counted at a real loopback server, and a web process killed for real.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <httplib.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ManualClock.h"
#include "PageProbe.h"
#include "browser/ErrorPage.h"
#include "browser/PageClock.h"
#include "browser/PageRecovery.h"
#include "browser/WebBrowser.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::waitUntil;

// /page answers with the status set (a page for 200); /other is always there.
class Site {
public:
    explicit Site(int port = 0)
        : m_site({{"/page",
                   [this](const httplib::Request&, httplib::Response& response) {
                       response.status = m_status;
                       response.set_content(m_status == 200 ? "<title>page</title><p>news</p>"
                                                            : "<title>server body</title>",
                                            "text/html; charset=utf-8");
                   }},
                  {"/other",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content("<title>other</title>", "text/html; charset=utf-8");
                   }}},
                 port)
    {
    }

    int port() const { return m_site.port(); }
    std::string url(const std::string& path) const { return m_site.url(path); }
    int requests() const { return m_site.requests("/page"); }
    void setStatus(int status) { m_status = status; }

private:
    std::atomic<int> m_status{200};
    test::TestSite m_site;
};

constexpr char kAuto[] =
    "document.getElementById('auto') ? document.getElementById('auto').textContent : 'none'";
constexpr char kReason[] =
    "document.getElementById('reason') ? document.getElementById('reason').textContent : ''";

class PageRecoveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        PageClock::use(&m_clock);
        m_window.set_default_size(900, 600);
        m_window.add(m_browser.widget());
        m_window.show_all();
        ASSERT_TRUE(waitUntil([this] { return m_window.get_mapped(); }));
    }
    void TearDown() override { PageClock::use(nullptr); }

    std::string evaluate(const std::string& script)
    {
        return test::evaluate(m_browser.view(), script);
    }
    // The view has finished a load of a document whose script gives the expected text.
    bool shows(const std::string& script, const std::string& expected)
    {
        return waitUntil([&] { return !m_browser.Busy() && evaluate(script) == expected; });
    }
    bool showsRetryIn(int seconds) { return shows(kAuto, autoRetryText(seconds)); }

    ManualClock m_clock;
    std::unique_ptr<Site> m_site = std::make_unique<Site>();
    Gtk::Window m_window;
    WebBrowser m_browser;
};

TEST(RetryDelay, DoublesFromTwoSecondsUpToThirty)
{
    const int expected[] = {2, 4, 8, 16, 30, 30, 30};
    for (int attempt = 0; attempt < 7; ++attempt)
        EXPECT_EQ(retryDelay(attempt).count(), expected[attempt]) << attempt;
    EXPECT_EQ(retryDelay(1000).count(), 30);
}

TEST_F(PageRecoveryTest, ServerErrorIsRetriedOnTheScheduleNeitherSoonerNorMoreOften)
{
    m_site->setStatus(503);
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(showsRetryIn(2));
    EXPECT_EQ(evaluate(kReason), httpFailureReason(503));
    ASSERT_EQ(m_site->requests(), 1);

    int requests = 1;
    for (const int seconds : {2, 4, 8, 16, 30, 30}) {
        SCOPED_TRACE(seconds);
        m_clock.advance(std::chrono::seconds(seconds) - 100ms);
        // Not yet: the retry is still the one armed, 100 ms ahead.
        EXPECT_EQ(m_clock.armed(), 1);
        EXPECT_EQ(m_clock.dueIn(), 100ms);
        m_clock.advance(100ms);
        ++requests;
        ASSERT_TRUE(waitUntil([&] { return m_site->requests() >= requests; }));
        ASSERT_TRUE(showsRetryIn(static_cast<int>(retryDelay(requests - 1).count())));
        EXPECT_EQ(m_site->requests(), requests);  // one request per retry
        EXPECT_EQ(m_clock.armed(), 1);
    }

    // Back: the page, and no timer left once it shows.
    m_site->setStatus(200);
    m_clock.advance(30s);
    ASSERT_TRUE(shows("document.title", "page"));
    EXPECT_EQ(m_site->requests(), requests + 1);
    EXPECT_EQ(m_clock.armed(), 0);
    m_clock.advance(10min);
    EXPECT_EQ(m_site->requests(), requests + 1);
}

TEST_F(PageRecoveryTest, RefusedConnectionIsRetriedUntilTheServiceIsBack)
{
    const int port = m_site->port();
    m_site.reset();
    m_browser.Navigate("http://127.0.0.1:" + std::to_string(port) + "/page");
    ASSERT_TRUE(showsRetryIn(2));
    EXPECT_EQ(evaluate(kReason), loadFailure::kRefused);
    m_clock.advance(2s);
    ASSERT_TRUE(showsRetryIn(4));

    m_site = std::make_unique<Site>(port);
    ASSERT_EQ(m_site->port(), port);
    m_clock.advance(4s - 1ms);
    // Not yet: the retry has not run, it is still armed for the last millisecond.
    EXPECT_EQ(m_clock.armed(), 1);
    EXPECT_EQ(m_clock.dueIn(), 1ms);
    m_clock.advance(1ms);
    ASSERT_TRUE(shows("document.title", "page"));
    EXPECT_EQ(m_site->requests(), 1);
    EXPECT_EQ(m_clock.armed(), 0);
}

TEST_F(PageRecoveryTest, NetworkBackRetriesAtOnceOnlyWhenItWasGone)
{
    m_site->setStatus(502);
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(showsRetryIn(2));
    GNetworkMonitor* network = g_network_monitor_get_default();

    g_signal_emit_by_name(network, "network-changed", FALSE);
    EXPECT_EQ(m_clock.armed(), 1);
    g_signal_emit_by_name(network, "network-changed", TRUE);
    ASSERT_TRUE(waitUntil([this] { return m_site->requests() == 2; }));
    ASSERT_TRUE(showsRetryIn(4));

    // A change while it stays up brings nothing back: no retry.
    g_signal_emit_by_name(network, "network-changed", TRUE);
    EXPECT_EQ(m_clock.armed(), 1);

    m_site->setStatus(200);
    g_signal_emit_by_name(network, "network-changed", FALSE);
    g_signal_emit_by_name(network, "network-changed", TRUE);
    ASSERT_TRUE(shows("document.title", "page"));
    EXPECT_EQ(m_site->requests(), 3);
    EXPECT_EQ(m_clock.armed(), 0);
}

TEST_F(PageRecoveryTest, NavigationCancelsThePendingRetry)
{
    m_site->setStatus(500);
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(showsRetryIn(2));
    m_clock.advance(2s);
    ASSERT_TRUE(showsRetryIn(4));
    ASSERT_EQ(m_site->requests(), 2);

    m_browser.Navigate(m_site->url("/other"));
    ASSERT_TRUE(shows("document.title", "other"));
    EXPECT_EQ(m_clock.armed(), 0);
    m_clock.advance(10min);
    EXPECT_EQ(m_site->requests(), 2);

    // The schedule starts afresh at the next failure.
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(showsRetryIn(2));
    EXPECT_EQ(m_site->requests(), 3);
}

TEST_F(PageRecoveryTest, RetryButtonStillLoadsAtOnce)
{
    m_site->setStatus(503);
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(showsRetryIn(2));
    m_site->setStatus(200);
    evaluate("document.getElementById('retry').click()");
    ASSERT_TRUE(shows("document.title", "page"));
    EXPECT_EQ(m_site->requests(), 2);
    EXPECT_EQ(m_clock.armed(), 0);
}

TEST_F(PageRecoveryTest, ClientErrorIsNotRetried)
{
    for (const int status : {400, 403, 404, 410}) {
        SCOPED_TRACE(status);
        m_site->setStatus(status);
        m_browser.Navigate(m_site->url("/page"));
        ASSERT_TRUE(shows(kReason, httpFailureReason(status)));
        EXPECT_EQ(evaluate(kAuto), "none");
        EXPECT_EQ(m_clock.armed(), 0);
        m_browser.Navigate(m_site->url("/other"));
        ASSERT_TRUE(shows("document.title", "other"));
    }
}

// The web processes of this test are killed as an out-of-memory killer would.
void killWebProcesses()
{
    for (const int pid : test::webProcesses())
        kill(pid, SIGKILL);
}

TEST_F(PageRecoveryTest, EndedWebProcessReloadsOnceThenShowsTheErrorPage)
{
    m_browser.Navigate(m_site->url("/page"));
    ASSERT_TRUE(shows("document.title", "page"));
    ASSERT_EQ(m_site->requests(), 1);

    killWebProcesses();
    ASSERT_TRUE(waitUntil([this] { return m_site->requests() == 2; }));
    ASSERT_TRUE(shows("document.title", "page"));

    // Again within the minute: the error page, with 重试 and no schedule of its own.
    m_clock.advance(59s);
    killWebProcesses();
    ASSERT_TRUE(shows(kReason, loadFailure::kStopped));
    EXPECT_EQ(evaluate("document.getElementById('retry').textContent"), "重试");
    EXPECT_EQ(evaluate(kAuto), "none");
    EXPECT_EQ(m_site->requests(), 2);
    EXPECT_EQ(m_clock.armed(), 0);

    evaluate("document.getElementById('retry').click()");
    ASSERT_TRUE(shows("document.title", "page"));
    EXPECT_EQ(m_site->requests(), 3);

    // A minute later an end is a new one, and the page is loaded again by itself.
    m_clock.advance(61s);
    killWebProcesses();
    ASSERT_TRUE(waitUntil([this] { return m_site->requests() == 4; }));
    ASSERT_TRUE(shows("document.title", "page"));
}

}  // namespace
}  // namespace quendrix
