// The view's navigation, permission and settings rules.
#include "browser/PagePolicy.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer data)
{
    // New windows and responses are decided where windows and downloads are handled.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    const auto& webkit = *static_cast<const WebKitLibrary*>(data);
    // The type-checking cast macros would reference the library's symbols.
    WebKitNavigationAction* action = webkit.navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const char* uri = webkit.uri_request_get_uri(webkit.navigation_action_get_request(action));
    const std::string address = uri != nullptr ? uri : "";
    switch (PagePolicy::classify(address)) {
        case PagePolicy::Address::Load:
            return FALSE;
        case PagePolicy::Address::Desktop:
            // Only a click starts another program; a page's script cannot, on its own,
            // open mail composers one after another.
            if (webkit.navigation_action_is_user_gesture(action)) {
                GtkWidget* top = gtk_widget_get_toplevel(reinterpret_cast<GtkWidget*>(view));
                GError* error = nullptr;
                if (!gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                            address.c_str(), gtk_get_current_event_time(),
                                            &error)) {
                    std::fprintf(stderr, "quendrix: no handler took a link: %s\n", error->message);
                    g_error_free(error);
                }
            }
            break;
        case PagePolicy::Address::Refuse:
            break;
    }
    webkit.policy_decision_ignore(decision);
    return TRUE;
}

gboolean denyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
{
    static_cast<const WebKitLibrary*>(data)->permission_request_deny(request);
    return TRUE;
}

}  // namespace

PagePolicy::Address PagePolicy::classify(const std::string& uri)
{
    gchar* raw = g_uri_parse_scheme(uri.c_str());
    if (raw == nullptr)
        return Address::Refuse;
    gchar* scheme = g_ascii_strdown(raw, -1);
    g_free(raw);
    const std::string name = scheme;
    g_free(scheme);
    if (name == "http" || name == "https" || uri == "about:blank" || uri == "about:srcdoc")
        return Address::Load;
    // Local files stay out of reach of pages, whoever would open them.
    if (name == "file" || name == "about" || name == "data" || name == "blob" ||
        name == "javascript")
        return Address::Refuse;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(name.c_str());
    if (handler == nullptr)
        return Address::Refuse;
    g_object_unref(handler);
    return Address::Desktop;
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
