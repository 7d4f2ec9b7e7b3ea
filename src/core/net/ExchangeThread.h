// Runs an exchange's network part on a thread of its own while the calling thread goes on
// serving GLib's main context, so that the windows draw and answer input throughout.
#pragma once

#include <functional>
#include <string>

namespace quendrix {

class ExchangeThread {
public:
    // Runs work on a thread and returns its result, or raises what it raised, once it has
    // ended. Meanwhile the default main context is served here: handlers run, a nested call
    // among them. Calls go one at a time: a nested call first waits for the work in flight.
    // A thread that cannot own the main context (the service, tests on threads of their own)
    // runs the work itself, as a plain call.
    static std::string run(const std::function<std::string()>& work);

    // Whether a call's work is running now.
    static bool busy();
};

}  // namespace quendrix
