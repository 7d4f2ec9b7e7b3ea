// A clock for the pages' recovery that moves only when the test says so.
#pragma once

#include <chrono>
#include <list>
#include <optional>

#include "browser/PageClock.h"

namespace quendrix::test {

// Due callbacks run from advance(), in the order they were armed.
class ManualClock : public PageClock {
public:
    Point now() const override { return m_now; }
    sigc::connection after(std::chrono::milliseconds delay,
                           const sigc::slot<void>& due) override
    {
        m_timers.push_back({m_now + delay, due});
        return sigc::connection(m_timers.back().due);
    }

    void advance(std::chrono::milliseconds step)
    {
        m_now += step;
        for (auto timer = m_timers.begin(); timer != m_timers.end();) {
            if (timer->at <= m_now || timer->due.empty()) {
                sigc::slot<void> due = timer->due;
                timer = m_timers.erase(timer);
                if (!due.empty())
                    due();
            } else {
                ++timer;
            }
        }
    }

    // Callbacks armed and not cancelled.
    int armed() const
    {
        int count = 0;
        for (const Timer& timer : m_timers)
            count += timer.due.empty() ? 0 : 1;
        return count;
    }

    // How long until the first callback armed and not cancelled is due; nothing when none is.
    std::optional<std::chrono::milliseconds> dueIn() const
    {
        std::optional<std::chrono::milliseconds> first;
        for (const Timer& timer : m_timers) {
            if (timer.due.empty())
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.at - m_now);
            if (!first || left < *first)
                first = left;
        }
        return first;
    }

private:
    struct Timer {
        Point at;
        sigc::slot<void> due;
    };
    Point m_now{};
    std::list<Timer> m_timers;
};

}  // namespace quendrix::test
