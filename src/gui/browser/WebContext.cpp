// The shared web context, made once with the settings every page runs under.
#include "browser/WebContext.h"

#include "browser/WebKitLibrary.h"
#include "browser/WebSandbox.h"

namespace quendrix {

namespace {

WebKitWebContext* makeContext(const WebKitLibrary& webkit)
{
    // A web process measures its own memory by reading the whole of /proc/self/smaps, every
    // 30 s by default: three quarters of what an idle page costs. The measure acts only past a
    // third of WebKit's limit (3 GB, or less on a smaller machine), which the service's plain
    // pages are far from; pressure on the whole system still reaches the page within seconds
    // through the UI process's own monitor.
    WebKitMemoryPressureSettings* pressure = webkit.memory_pressure_settings_new();
    webkit.memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
    // Made through its type, not a call into the library's own symbols: the program does
    // not link WebKit.
    auto* context = reinterpret_cast<WebKitWebContext*>(
        g_object_new(webkit.web_context_get_type(), "memory-pressure-settings", pressure, nullptr));
    webkit.memory_pressure_settings_free(pressure);
    WebSandbox::prepare(webkit, context);
    // Pages that are shown once need no memory cache kept for going back to them.
    webkit.web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace

WebKitWebContext* sharedWebContext(const WebKitLibrary& webkit)
{
    static WebKitWebContext* const context = makeContext(webkit);
    return context;
}

}  // namespace quendrix
