// The system's clock for the pages: the steady clock and the main loop's timeouts.
#include "browser/PageClock.h"

#include <glibmm/main.h>

namespace quendrix {

namespace {

class SystemClock : public PageClock {
public:
    Point now() const override { return std::chrono::steady_clock::now(); }
    sigc::connection after(std::chrono::milliseconds delay,
                           const sigc::slot<void>& due) override
    {
        return Glib::signal_timeout().connect(
            [due]() mutable {
                due();
                return false;
            },
            static_cast<unsigned>(delay.count()));
    }
};

PageClock* s_clock = nullptr;

}  // namespace

PageClock& PageClock::current()
{
    static SystemClock system;
    return s_clock != nullptr ? *s_clock : system;
}

void PageClock::use(PageClock* clock)
{
    s_clock = clock;
}

}  // namespace quendrix
