// The handlers of the view's signals for failed loads, ended web processes, new windows and
// attachments.
#include "browser/PageEvents.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "browser/Downloads.h"
#include "browser/ErrorPage.h"
#include "browser/PageRecovery.h"
#include "browser/PageMenu.h"
#include "browser/PagePolicy.h"
#include "browser/PageWindow.h"
#include "browser/WebKitLibrary.h"
#include "protocol/ck.h"

namespace quendrix {

namespace {

// Every handler that watchPage connects for one view shares this state. The library reference must
// outlive the view. failedStatus is set by onDecidePolicy and read by onLoadChanged.
struct PageState {
    PageState(const WebKitLibrary& library, WebKitWebView* view) : webkit(library), recovery(library, view) {}

    const WebKitLibrary& webkit;
    // The status of the main resource of the load under way, when it is an error: WebKit
    // shows the server's own error body as a page, which is no page for the user.
    std::optional<int> failedStatus;
    PageRecovery recovery;
};

// data is the pointer watchPage passed when connecting, so each handler casts it back to the same
// PageState.
PageState& stateOf(gpointer data)
{
    return *static_cast<PageState*>(data);
}

void showError(PageState& state, const char* address, const std::string& reason,
               bool retryable)
{
    // A null address becomes an empty string, because a std::string cannot be built from nullptr.
    state.recovery.showError(address != nullptr ? address : "", reason, retryable);
}

// The checks run in order and the first match wins. A timeout gives kTimedOut, any resolver-domain
// code gives kNoHost, any TLS-domain code gives kCertificate, and anything unmatched falls to
// kNetwork.
std::string reasonFor(const GError* error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
        return loadFailure::kRefused;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return loadFailure::kTimedOut;
    if (error->domain == G_RESOLVER_ERROR ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
        return loadFailure::kNoHost;
    if (error->domain == G_TLS_ERROR)
        return loadFailure::kCertificate;
    return loadFailure::kNetwork;
}

// Returning TRUE marks the failure handled, because the error has been shown. Cancellations return
// FALSE and show nothing.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* address, GError* error,
                      gpointer data)
{
    PageState& state = stateOf(data);
    const WebKitLibrary& webkit = state.webkit;
    // A load given up for another, or turned into a download, failed for nobody.
    if (g_error_matches(error, webkit.network_error_quark(), WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, webkit.policy_error_quark(),
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    // A certificate that fails today fails tomorrow: that alone is not tried again.
    const std::string reason = reasonFor(error);
    showError(state, address, reason, reason != loadFailure::kCertificate);
    return TRUE;
}

gboolean onTlsErrors(WebKitWebView*, const char* address, GTlsCertificate*, GTlsCertificateFlags,
                     gpointer data)
{
    // The page offers no way past the certificate.
    showError(stateOf(data), address, loadFailure::kCertificate, false);
    return TRUE;
}

// This works with onDecidePolicy, which records a main-document status of 400 or more while WebKit
// still loads the server's body. At FINISHED that body is replaced by the error page. STARTED
// clears the status so it never carries over into the next load.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    PageState& state = stateOf(data);
    if (event == WEBKIT_LOAD_STARTED) {
        state.failedStatus.reset();
        state.recovery.loadStarted();
    } else if (event == WEBKIT_LOAD_FINISHED && state.failedStatus) {
        const int status = *state.failedStatus;
        // The status is cleared before it is shown, so another FINISHED without a new STARTED does
        // not show it twice.
        state.failedStatus.reset();
        // A server error may pass; a page refused or missing stays so.
        showError(state, state.webkit.web_view_get_uri(view), httpFailureReason(status),
                  status >= 500);
    }
}

// The text passed to recovery names the cause; every reason other than a crash or the memory limit
// is reported as ended by the program.
void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            stateOf(data).recovery.processEnded("crashed");
            break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            stateOf(data).recovery.processEnded("exceeded its memory limit");
            break;
        default:
            stateOf(data).recovery.processEnded("ended by the program");
            break;
    }
}

// This is true only when the response has headers and the disposition type equals "attachment" in
// any case. A missing header or "inline" gives false. The parsed string is owned here, so it is
// freed after the comparison.
bool isAttachment(const WebKitLibrary& webkit, WebKitURIResponse* response)
{
    SoupMessageHeaders* headers = webkit.uri_response_get_http_headers(response);
    char* disposition = nullptr;
    if (headers == nullptr ||
        !webkit.soup_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

// PagePolicy hangs its own handler on the same "decide-policy" signal and returns FALSE for
// responses. This one returns FALSE for everything but responses, so each decision type is settled
// by one of them.
gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data)
{
    PageState& state = stateOf(data);
    const WebKitLibrary& webkit = state.webkit;
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* answer = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
    // Only the main document's response can stand for the page's failure or download; subresources
    // load as WebKit decides.
    if (!webkit.isMainDocument(view, answer))
        return FALSE;
    WebKitURIResponse* response = webkit.response_policy_decision_get_response(answer);
    const unsigned status = webkit.uri_response_get_status_code(response);
    // FALSE lets the load go on: the recorded status is turned into the error page once the load
    // finishes.
    if (status >= 400) {
        state.failedStatus = static_cast<int>(status);
        return FALSE;
    }
    if (isAttachment(webkit, response) ||
        !webkit.response_policy_decision_is_mime_type_supported(answer)) {
        // Turning the response into a download claims the decision, so TRUE is returned. The
        // cancelled load that follows is ignored by onLoadFailed.
        webkit.policy_decision_download(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data)
{
    const WebKitLibrary& webkit = stateOf(data).webkit;
    // When admit returns false, an address for the desktop has already been handed out. nullptr
    // tells WebKit that no window is made.
    if (!PagePolicy::admit(webkit, view, action, PagePolicy::Opening::NewWindow))
        return nullptr;
    return GTK_WIDGET(PageWindow::open(webkit, view));
}

}  // namespace

// The state is owned by the view through object data and deleted by the destroy notifier when the
// view is finalized. Every handler gets the same pointer, so a second call for one view would add
// a second state and doubled handlers.
void watchPage(const WebKitLibrary& webkit, WebKitWebView* view)
{
    auto* state = new PageState(webkit, view);
    g_object_set_data_full(G_OBJECT(view), "quendrix-page", state,
                           [](gpointer data) { delete static_cast<PageState*>(data); });
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), state);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), state);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), state);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onProcessEnded), state);
    PageMenu::watch(webkit, view);
    Downloads::watch(webkit, webkit.web_view_get_context(view));
}

}  // namespace quendrix
