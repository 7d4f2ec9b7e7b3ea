// The bubblewrap check and the sandbox switch of the default web context.
#include "browser/WebSandbox.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

bool s_prepared = false;
bool s_enabled = false;
bool s_noticeGiven = false;
// What kept the sandbox off; empty when it is on or was turned off on purpose.
std::string s_missing;

// Where WebKitGTK runs them from: the paths are built into the library, not looked up.
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kDbusProxy[] = "/usr/bin/xdg-dbus-proxy";

bool runnable(const char* program)
{
    return g_file_test(program, G_FILE_TEST_IS_EXECUTABLE);
}

// Runs bubblewrap with the namespaces WebKit asks of it for a web process; the first line of
// its complaint when it cannot make them.
std::optional<std::string> bubblewrapFails()
{
    std::vector<const gchar*> argv = {kBubblewrap,
                                      "--unshare-pid",
                                      "--unshare-uts",
                                      "--unshare-net",
                                      "--die-with-parent",
                                      "--ro-bind",
                                      "/",
                                      "/"};
    // WebKit binds the X authority file in as well; one the user cannot read stops every web
    // process, and WebKit ends the program when its first one does not start.
    const char* authority = std::getenv("XAUTHORITY");
    if (authority != nullptr && *authority != '\0')
        argv.insert(argv.end(), {"--ro-bind-try", authority, authority});
    argv.insert(argv.end(), {"true", nullptr});
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                     nullptr, nullptr, nullptr, &errors, &status, &error);
    std::optional<std::string> failure;
    if (!ran) {
        failure = error->message;
        g_error_free(error);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string text = errors != nullptr ? errors : "";
        failure = text.substr(0, text.find('\n'));
    }
    g_free(errors);
    return failure;
}

}  // namespace

std::string WebSandbox::missing()
{
    std::string missing;
    if (!runnable(kBubblewrap))
        missing = std::string("bubblewrap (") + kBubblewrap + ")";
    if (!runnable(kDbusProxy))
        missing += std::string(missing.empty() ? "" : ", ") + "xdg-dbus-proxy (" + kDbusProxy + ")";
    if (!missing.empty())
        return missing;
    if (const auto failure = bubblewrapFails())
        return "user namespaces (bwrap: " + *failure + ")";
    return {};
}

void WebSandbox::prepare(const WebKitLibrary& webkit, WebKitWebContext* context)
{
    if (s_prepared)
        return;
    s_prepared = true;
    // WebKit's own switch for debugging wins over ours; the log says so.
    if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
        off != nullptr && *off != '\0') {
        std::fprintf(stderr,
                     "quendrix: page sandbox off: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS set\n");
        return;
    }
    s_missing = missing();
    s_enabled = s_missing.empty();
    webkit.web_context_set_sandbox_enabled(context, s_enabled);
    if (s_enabled)
        std::fprintf(stderr, "quendrix: page sandbox on (bubblewrap)\n");
    else
        std::fprintf(stderr, "quendrix: page sandbox off: missing %s\n", s_missing.c_str());
}

bool WebSandbox::enabled()
{
    return s_enabled;
}

std::optional<std::string> WebSandbox::takeNotice()
{
    if (s_missing.empty() || s_noticeGiven)
        return std::nullopt;
    s_noticeGiven = true;
    return "页面沙箱无法启动，缺少: " + s_missing + "。页面将在沙箱之外显示。";
}

}  // namespace quendrix
