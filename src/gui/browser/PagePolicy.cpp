// The view's navigation, permission and settings rules.
#include "browser/PagePolicy.h"

#include <gtk/gtk.h>

#include "browser/SameSite.h"
#include "browser/ViewWindow.h"
#include "browser/WebKitLibrary.h"
#include "protocol/ck.h"

namespace quendrix {

namespace {

enum class Kind {
    Empty,      // a document of the page's own making: about:blank, about:srcdoc
    Web,        // http and https
    Local,      // what reaches into the machine or runs as the page: file:, data:, blob:, ...
    Handled,    // a scheme that a program of the desktop takes (mailto: and the like)
    Unhandled,  // a scheme nobody takes, or no address at all
};

std::string schemeOf(const std::string& address)
{
    gchar* raw = g_uri_parse_scheme(address.c_str());
    if (raw == nullptr)
        return {};
    gchar* lower = g_ascii_strdown(raw, -1);
    g_free(raw);
    std::string scheme = lower;
    g_free(lower);
    return scheme;
}

Kind kindOf(const std::string& address)
{
    const std::string scheme = schemeOf(address);
    if (scheme == "http" || scheme == "https")
        return Kind::Web;
    if (address == "about:blank" || address == "about:srcdoc")
        return Kind::Empty;
    if (scheme.empty())
        return Kind::Unhandled;
    if (scheme == "file" || scheme == "about" || scheme == "data" || scheme == "blob" ||
        scheme == "javascript")
        return Kind::Local;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr)
        return Kind::Unhandled;
    g_object_unref(handler);
    return Kind::Handled;
}

gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer data)
{
    // Responses are decided where downloads are handled.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    const auto& webkit = *static_cast<const WebKitLibrary*>(data);
    // The type-checking cast macros would reference the library's symbols.
    WebKitNavigationAction* action = webkit.navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const auto opening = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                             ? PagePolicy::Opening::NewWindow
                             : PagePolicy::Opening::SameWindow;
    // Shown: the view loads it, or "create" makes its window.
    if (PagePolicy::admit(webkit, view, action, opening))
        return FALSE;
    webkit.policy_decision_ignore(decision);
    return TRUE;
}

gboolean denyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
{
    static_cast<const WebKitLibrary*>(data)->permission_request_deny(request);
    return TRUE;
}

}  // namespace

PagePolicy::Outcome PagePolicy::decide(const std::string& address, Opening opening, bool byClick)
{
    // A window.open() without an address is filled in by its opener's script.
    const Kind kind =
        opening == Opening::NewWindow && address.empty() ? Kind::Empty : kindOf(address);
    switch (kind) {
        case Kind::Empty:
            return Outcome::Show;
        case Kind::Web:
            // Another site in a page's own window is the page's business; a window of the
            // client shows only the service's site, the rest opens in the desktop's browser.
            if (opening == Opening::SameWindow || sameSite(address, weburl))
                return Outcome::Show;
            break;
        case Kind::Handled:
            break;
        case Kind::Local:
        case Kind::Unhandled:
            // Local files stay out of reach of pages, whoever would open them.
            return Outcome::Refuse;
    }
    // Only the user starts another program: a page's script cannot, on its own, open mail
    // composers or browser windows one after another.
    return byClick ? Outcome::Outside : Outcome::Refuse;
}

bool PagePolicy::admit(const WebKitLibrary& webkit, WebKitWebView* view,
                       WebKitNavigationAction* action, Opening opening)
{
    WebKitURIRequest* request = webkit.navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit.uri_request_get_uri(request) : nullptr;
    const std::string address = uri != nullptr ? uri : "";
    switch (decide(address, opening, webkit.navigation_action_is_user_gesture(action))) {
        case Outcome::Show:
            return true;
        case Outcome::Outside:
            openOutside(view, address);
            return false;
        case Outcome::Refuse:
            return false;
    }
    return false;
}

void PagePolicy::apply(const WebKitLibrary& webkit, WebKitWebView* view)
{
    // The library's entries live as long as the process.
    gpointer entries = const_cast<WebKitLibrary*>(&webkit);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), entries);
    g_signal_connect(view, "permission-request", G_CALLBACK(denyPermission), entries);
    webkit.settings_set_enable_developer_extras(webkit.web_view_get_settings(view), FALSE);
    // WebKit's default already; set so that no later default can let a bad certificate by.
    // No handler allows a certificate for a host either: a TLS error ends the load.
    WebKitWebContext* context = webkit.web_view_get_context(view);
    webkit.website_data_manager_set_tls_errors_policy(
        webkit.web_context_get_website_data_manager(context), WEBKIT_TLS_ERRORS_POLICY_FAIL);
}

}  // namespace quendrix
