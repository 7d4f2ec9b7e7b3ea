// The time the pages' recovery goes by: the system's, or a test's that it moves itself.
#pragma once

#include <sigc++/sigc++.h>

#include <chrono>

namespace quendrix {

class PageClock {
public:
    using Point = std::chrono::steady_clock::time_point;

    virtual ~PageClock() = default;
    virtual Point now() const = 0;
    // Calls due once, the delay from now; disconnecting the connection cancels it.
    virtual sigc::connection after(std::chrono::milliseconds delay,
                                   const sigc::slot<void>& due) = 0;

    // The clock in use: the system's unless a test has set its own.
    static PageClock& current();
    // A test's clock, or nullptr for the system's again; the caller keeps it alive meanwhile.
    static void use(PageClock* clock);
};

}  // namespace quendrix
