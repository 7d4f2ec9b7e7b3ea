// The windows' timer: one one-shot GLib timeout per tick, the next armed before the handler runs.
#include "platform/Timer.h"

#include <glibmm/main.h>

#include <memory>

namespace quendrix {

namespace {

// GLib sets a timeout's next due time only once its callback returns: a source allowed to
// recurse would still be due while its handler waits in a message box, and fire at once,
// again and again. Each tick here arms the next one as a source of its own, one interval
// after this tick, before the handler runs; a handler that waits in a nested loop then sees
// the next tick at its time, and only then.
class Ticker : public std::enable_shared_from_this<Ticker> {
public:
    Ticker(const sigc::slot<bool>& tick, std::chrono::milliseconds interval)
        : m_tick(tick), m_interval(static_cast<unsigned>(interval.count()))
    {
    }

    void arm()
    {
        m_next = Glib::signal_timeout().connect(
            [self = shared_from_this()] {
                self->fire();
                return false;
            },
            m_interval);
    }

    sigc::slot<bool>& slot() { return m_tick; }

private:
    void fire()
    {
        if (m_tick.empty())  // the caller cut the connection
            return;
        arm();
        sigc::connection next = m_next;
        // A copy: the handler may cut the connection, which empties the slot it runs from.
        sigc::slot<bool> tick = m_tick;
        const bool again = tick();
        if (!again || m_tick.empty()) {
            // Whatever ticked inside the handler has armed a later one; that one is cut too.
            m_next.disconnect();
            next.disconnect();
            m_tick.disconnect();
        }
    }

    sigc::slot<bool> m_tick;
    unsigned m_interval;
    sigc::connection m_next;
};

}  // namespace

sigc::connection startTimer(const sigc::slot<bool>& tick, std::chrono::milliseconds interval)
{
    auto ticker = std::make_shared<Ticker>(tick, interval);
    ticker->arm();
    // The connection refers to the ticker's slot, which the armed timeout keeps alive.
    return sigc::connection(ticker->slot());
}

}  // namespace quendrix
