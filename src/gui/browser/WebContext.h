// The web context that every page of the program shares: its sandbox, cache and memory checks.
#pragma once

#include <webkit2/webkit2.h>

namespace quendrix {

struct WebKitLibrary;

// Made at the first call, before the first web process starts (WebKit fixes the sandbox and
// the memory checks then); kept for the rest of the process.
WebKitWebContext* sharedWebContext(const WebKitLibrary& webkit);

// Seconds between two measurements of a web process's own memory (WebKit's default: 30).
inline constexpr double kMemoryPollSeconds = 300.0;

}  // namespace quendrix
