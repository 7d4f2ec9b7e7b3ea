// WebKitGTK, loaded when the browser is first needed instead of at program start: linking it
// costs every start about 50 ms and 30 MB for a browser that the login window does not show.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quendrix {

// The entry points the browser uses. The types come from the headers; no symbol of the
// library is referenced, so the program does not depend on it at load time.
#define QUENDRIX_WEBKIT_ENTRIES(X)                                                                 \
    X(web_view_new_with_context, webkit_web_view_new_with_context)                                 \
    X(web_view_load_uri, webkit_web_view_load_uri)                                                 \
    X(web_view_load_html, webkit_web_view_load_html)                                               \
    X(web_view_is_loading, webkit_web_view_is_loading)                                             \
    X(web_view_get_uri, webkit_web_view_get_uri)                                                   \
    X(web_view_reload, webkit_web_view_reload)                                                     \
    X(web_view_reload_bypass_cache, webkit_web_view_reload_bypass_cache)                           \
    X(web_view_get_zoom_level, webkit_web_view_get_zoom_level)                                     \
    X(web_view_set_zoom_level, webkit_web_view_set_zoom_level)                                     \
    X(web_view_get_settings, webkit_web_view_get_settings)                                         \
    X(settings_set_hardware_acceleration_policy, webkit_settings_set_hardware_acceleration_policy) \
    X(web_view_get_context, webkit_web_view_get_context)                                           \
    X(web_context_set_cache_model, webkit_web_context_set_cache_model)                             \
    X(web_context_get_type, webkit_web_context_get_type)                                           \
    X(memory_pressure_settings_new, webkit_memory_pressure_settings_new)                           \
    X(memory_pressure_settings_set_poll_interval,                                                  \
      webkit_memory_pressure_settings_set_poll_interval)                                           \
    X(memory_pressure_settings_free, webkit_memory_pressure_settings_free)                         \
    X(web_context_set_sandbox_enabled, webkit_web_context_set_sandbox_enabled)                     \
    X(web_context_get_website_data_manager, webkit_web_context_get_website_data_manager)           \
    X(website_data_manager_set_tls_errors_policy,                                                  \
      webkit_website_data_manager_set_tls_errors_policy)                                           \
    X(settings_set_enable_developer_extras, webkit_settings_set_enable_developer_extras)           \
    X(navigation_policy_decision_get_navigation_action,                                            \
      webkit_navigation_policy_decision_get_navigation_action)                                     \
    X(navigation_action_get_request, webkit_navigation_action_get_request)                         \
    X(navigation_action_is_user_gesture, webkit_navigation_action_is_user_gesture)                 \
    X(uri_request_get_uri, webkit_uri_request_get_uri)                                             \
    X(policy_decision_ignore, webkit_policy_decision_ignore)                                       \
    X(permission_request_deny, webkit_permission_request_deny)                                     \
    QUENDRIX_WEBKIT_PAGE_ENTRIES(X)                                                                \
    QUENDRIX_WEBKIT_READER_ENTRIES(X)

// What failed loads, new windows and downloads use.
#define QUENDRIX_WEBKIT_PAGE_ENTRIES(X)                                                    \
    X(web_view_load_alternate_html, webkit_web_view_load_alternate_html)                   \
    X(web_view_get_main_resource, webkit_web_view_get_main_resource)                       \
    X(web_resource_get_response, webkit_web_resource_get_response)                         \
    X(uri_response_get_status_code, webkit_uri_response_get_status_code)                   \
    X(uri_response_get_uri, webkit_uri_response_get_uri)                                   \
    X(uri_response_get_http_headers, webkit_uri_response_get_http_headers)                 \
    X(uri_response_get_suggested_filename, webkit_uri_response_get_suggested_filename)     \
    X(soup_headers_get_content_disposition, soup_message_headers_get_content_disposition)  \
    X(network_error_quark, webkit_network_error_quark)                                     \
    X(policy_error_quark, webkit_policy_error_quark)                                       \
    X(download_error_quark, webkit_download_error_quark)                                   \
    X(web_view_new_with_related_view, webkit_web_view_new_with_related_view)               \
    X(web_view_get_title, webkit_web_view_get_title)                                       \
    X(web_view_go_back, webkit_web_view_go_back)                                           \
    X(web_view_go_forward, webkit_web_view_go_forward)                                     \
    X(web_view_can_go_back, webkit_web_view_can_go_back)                                   \
    X(web_view_can_go_forward, webkit_web_view_can_go_forward)                             \
    X(policy_decision_use, webkit_policy_decision_use)                                     \
    X(policy_decision_download, webkit_policy_decision_download)                           \
    X(response_policy_decision_get_response, webkit_response_policy_decision_get_response) \
    X(response_policy_decision_is_mime_type_supported,                                     \
      webkit_response_policy_decision_is_mime_type_supported)                              \
    X(response_policy_decision_get_request, webkit_response_policy_decision_get_request)   \
    X(download_set_destination, webkit_download_set_destination)                           \
    X(download_set_allow_overwrite, webkit_download_set_allow_overwrite)                   \
    X(download_get_estimated_progress, webkit_download_get_estimated_progress)             \
    X(download_get_received_data_length, webkit_download_get_received_data_length)         \
    X(download_get_response, webkit_download_get_response)                                 \
    X(download_get_web_view, webkit_download_get_web_view)                                 \
    X(download_cancel, webkit_download_cancel)

// What finding, printing and the context menu use.
#define QUENDRIX_WEBKIT_READER_ENTRIES(X)                                                  \
    X(web_view_get_find_controller, webkit_web_view_get_find_controller)                   \
    X(find_controller_search, webkit_find_controller_search)                               \
    X(find_controller_search_next, webkit_find_controller_search_next)                     \
    X(find_controller_search_previous, webkit_find_controller_search_previous)             \
    X(find_controller_search_finish, webkit_find_controller_search_finish)                 \
    X(find_controller_count_matches, webkit_find_controller_count_matches)                 \
    X(web_view_run_javascript_in_world, webkit_web_view_run_javascript_in_world)           \
    X(web_view_run_javascript_in_world_finish, webkit_web_view_run_javascript_in_world_finish) \
    X(javascript_result_get_js_value, webkit_javascript_result_get_js_value)               \
    X(javascript_result_unref, webkit_javascript_result_unref)                             \
    X(value_to_int32, jsc_value_to_int32)                                                  \
    X(web_view_execute_editing_command, webkit_web_view_execute_editing_command)           \
    X(web_view_download_uri, webkit_web_view_download_uri)                                 \
    X(print_operation_new, webkit_print_operation_new)                                     \
    X(print_operation_set_print_settings, webkit_print_operation_set_print_settings)       \
    X(print_operation_set_page_setup, webkit_print_operation_set_page_setup)               \
    X(print_operation_print, webkit_print_operation_print)                                 \
    X(context_menu_remove_all, webkit_context_menu_remove_all)                             \
    X(context_menu_append, webkit_context_menu_append)                                     \
    X(context_menu_item_new_from_gaction, webkit_context_menu_item_new_from_gaction)       \
    X(context_menu_item_new_separator, webkit_context_menu_item_new_separator)             \
    X(hit_test_result_get_context, webkit_hit_test_result_get_context)                     \
    X(hit_test_result_get_link_uri, webkit_hit_test_result_get_link_uri)                   \
    X(hit_test_result_get_image_uri, webkit_hit_test_result_get_image_uri)

// Entries newer than the oldest engine the client runs on (WebKitGTK 2.38): null where the
// loaded library lacks them, and every caller has a way without.
#define QUENDRIX_WEBKIT_OPTIONAL_ENTRIES(X)                \
    X(response_policy_decision_is_main_frame_main_resource, \
      webkit_response_policy_decision_is_main_frame_main_resource)

struct WebKitLibrary {
    // API 4.1 (libsoup 3), where there is one; else 4.0 (libsoup 2), as older systems have.
    // The functions the client calls have the same signatures under both.
    static constexpr char kSoname41[] = "libwebkit2gtk-4.1.so.0";
    static constexpr char kSoname40[] = "libwebkit2gtk-4.0.so.37";
    static constexpr char kPackage41[] = "libwebkit2gtk-4.1-0";
    static constexpr char kPackage40[] = "libwebkit2gtk-4.0-37";
    // Set to "4.0", it makes the client take the 4.0 library on a machine that has both.
    static constexpr char kApiVariable[] = "QUENDRIX_WEBKIT_API";

    // Running a script is marked deprecated from 2.40 on, for a form that 2.38 and the 4.0
    // engine lack; the old form is still there in every 4.x library.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
#define QUENDRIX_WEBKIT_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
    QUENDRIX_WEBKIT_ENTRIES(QUENDRIX_WEBKIT_MEMBER)
    QUENDRIX_WEBKIT_OPTIONAL_ENTRIES(QUENDRIX_WEBKIT_MEMBER)
#undef QUENDRIX_WEBKIT_MEMBER
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The file name of the library loaded.
    const char* soname = nullptr;

    // Whether a response decision is for the view's own document rather than a frame's; on
    // an engine without the entry, told by the address the view is loading.
    bool isMainDocument(WebKitWebView* view, WebKitResponsePolicyDecision* decision) const;

    // Loads the library at the first call; null when none loads or the one loaded lacks a
    // required entry, which standard error then names. Later calls return the same answer at
    // once.
    static const WebKitLibrary* get();
    // Why get() gave null: each library tried and what failed; empty after a load.
    static const std::string& failure();
    // The packages that bring a library the client would take, for the user's message.
    static std::string packages();

    // Starts loading the library on a thread of its own, once: mapping and relocating it and
    // the hundred libraries it needs takes some 100 ms that the windows need not wait for.
    // The thread runs no code of the program and touches nothing of the toolkit. get()
    // called meanwhile waits for the load to end.
    static void preload();
    // Whether that load has ended (whatever its outcome).
    static bool preloaded();
};

}  // namespace quendrix
