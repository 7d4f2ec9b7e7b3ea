// How a page comes back by itself: a web process that ended starts again on the page it
// showed, and the error page of a failed load tries the address again on a schedule, at once
// when the network comes back.
#pragma once

#include <gio/gio.h>
#include <sigc++/sigc++.h>

#include <chrono>
#include <optional>
#include <string>

#include "browser/PageClock.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

// The wait before the attempt-th retry (from 0): 2, 4, 8, 16 s, then 30 s each.
std::chrono::seconds retryDelay(int attempt);

// One per view, living as long as it; nothing of it runs once it is gone.
class PageRecovery {
public:
    PageRecovery(const WebKitLibrary& webkit, WebKitWebView* view);
    ~PageRecovery();
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // Shows the error page for the address; a failure that may pass (retryable) is tried
    // again by itself, one failure after the other further apart.
    void showError(const std::string& address, const std::string& reason, bool retryable);
    // A load has started: one that is not ours (the user's, a channel's) ends the schedule.
    void loadStarted();
    // The web process has ended: the page is loaded again, unless it ended within the
    // minute before too, which gives the error page.
    void processEnded(const char* reason);

private:
    void retryNow();
    void cancelRetry();
    static void onNetworkChanged(GNetworkMonitor* monitor, gboolean available, gpointer self);

    const WebKitLibrary& m_webkit;
    WebKitWebView* m_view;
    std::string m_address;        // of the failed load the error page stands for
    int m_attempt = 0;            // retries since the user last asked for a page
    sigc::connection m_retry;     // armed only while an error page waits to retry
    bool m_ownLoad = false;       // the next load to start is the error page or a retry
    std::optional<PageClock::Point> m_lastEnd;  // of the web process
    GNetworkMonitor* m_network = nullptr;
    gulong m_networkHandler = 0;
    bool m_networkAvailable = true;
};

}  // namespace quendrix
