// The error page's retry schedule and the restart after a web process ended.
#include "browser/PageRecovery.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>

#include "browser/ErrorPage.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

// Retry waits double from 2 s and stop growing at 30 s.
constexpr std::chrono::seconds kFirstRetry{2};
constexpr std::chrono::seconds kLongestRetry{30};
// A process that ends again this soon after the last end would end again and again.
constexpr std::chrono::minutes kRestartWindow{1};

}  // namespace

// Negative attempts count as 0; attempt 3 gives 2 × 8 = 16 s, and attempt 4 gives 32 s, which is
// clipped to 30 s.
std::chrono::seconds retryDelay(int attempt)
{
    // Doubling stops long before the shift could overflow.
    if (attempt >= 5)
        return kLongestRetry;
    return std::min(kLongestRetry, kFirstRetry * (1 << std::max(attempt, 0)));
}

PageRecovery::PageRecovery(const WebKitLibrary& webkit, WebKitWebView* view)
    : m_webkit(webkit), m_view(view), m_network(g_network_monitor_get_default())
{
    // Read once here so that the first "network-changed" can be compared against a known state.
    m_networkAvailable = g_network_monitor_get_network_available(m_network);
    m_networkHandler = g_signal_connect(m_network, "network-changed",
                                        G_CALLBACK(&PageRecovery::onNetworkChanged), this);
}

PageRecovery::~PageRecovery()
{
    // Disconnecting both prevents the signal and the timer from calling into this object after it
    // is destroyed.
    g_signal_handler_disconnect(m_network, m_networkHandler);
    m_retry.disconnect();
}

void PageRecovery::showError(const std::string& address, const std::string& reason,
                             bool retryable)
{
    // Any pending retry is dropped first, so at most one is ever armed.
    m_retry.disconnect();
    m_address = address;
    const auto delay = retryDelay(m_attempt);
    const std::string html =
        errorPageHtml(address, reason, retryable ? static_cast<int>(delay.count()) : 0);
    // Marks the alternate HTML's own load start, so loadStarted does not end the schedule for it.
    m_ownLoad = true;
    m_webkit.web_view_load_alternate_html(m_view, html.c_str(), address.c_str(),
                                          address.c_str());
    if (retryable)
        m_retry = PageClock::current().after(delay, sigc::mem_fun(*this, &PageRecovery::retryNow));
    else
        m_attempt = 0;
}

void PageRecovery::loadStarted()
{
    // Each own load swallows exactly one load start; any other start cancels the schedule.
    if (m_ownLoad) {
        m_ownLoad = false;
        return;
    }
    cancelRetry();
}

void PageRecovery::cancelRetry()
{
    m_retry.disconnect();
    m_attempt = 0;
}

void PageRecovery::retryNow()
{
    m_retry.disconnect();
    // The count rises before the load, so if it fails again showError waits longer: after the
    // first retry, 4 s.
    ++m_attempt;
    m_ownLoad = true;
    m_webkit.web_view_load_uri(m_view, m_address.c_str());
}

void PageRecovery::processEnded(const char* reason)
{
    const char* shown = m_webkit.web_view_get_uri(m_view);
    const std::string address = shown != nullptr ? shown : "";
    const PageClock::Point now = PageClock::current().now();
    // The end time is recorded either way, so ends every 50 s keep counting as repeats.
    const bool again = m_lastEnd && now - *m_lastEnd < kRestartWindow;
    m_lastEnd = now;
    std::fprintf(stderr, "quendrix: the page's web process ended (%s); %s %s\n", reason,
                 again ? "it ended within the minute before too, error page for"
                       : "loading the page again:",
                 address.empty() ? "(no page)" : address.c_str());
    // With no address there is nothing to reload; only the log line is written.
    if (address.empty())
        return;
    if (again) {
        // This is not retryable, so it shows a final error with no schedule.
        showError(address, loadFailure::kStopped, false);
        return;
    }
    cancelRetry();
    m_ownLoad = true;
    m_webkit.web_view_reload(m_view);
}

void PageRecovery::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer data)
{
    auto* self = static_cast<PageRecovery*>(data);
    // Only a change from unavailable to available counts, and only while a retry is armed; then it
    // runs at once instead of waiting.
    const bool back = available && !self->m_networkAvailable;
    self->m_networkAvailable = available;
    if (back && self->m_retry.connected())
        self->retryNow();
}

}  // namespace quendrix
