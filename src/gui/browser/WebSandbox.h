// Whether the pages' web process can run in WebKit's bubblewrap sandbox, and turning it on.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace quendrix {

struct WebKitLibrary;

class WebSandbox {
public:
    // Decides for the program's web context, once per process and before its first web
    // process starts (WebKit fixes the choice then): on when bubblewrap can make the
    // namespaces, otherwise off, since WebKit would abort every web process and no page would
    // show. Logs the choice in one line on stderr.
    static void prepare(const WebKitLibrary& webkit, WebKitWebContext* context);
    // Whether prepare() turned the sandbox on.
    static bool enabled();
    // The text that tells the user the pages run without the sandbox and what is missing;
    // given once, at the first call after prepare() turned it off, empty otherwise.
    static std::optional<std::string> takeNotice();

    // What keeps the sandbox from starting on this machine; empty when nothing does.
    static std::string missing();
};

}  // namespace quendrix
