// The windows' timer against the toolkit's main loop.
#include "platform/Timer.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <vector>

namespace quendrix {
namespace {

using namespace std::chrono_literals;

TEST(Timer, KeepsFiringWhileItsOwnHandlerWaitsInANestedLoop)
{
    int ticks = 0;
    bool secondTickInsideTheFirst = false;
    auto outer = Glib::MainLoop::create();
    sigc::connection timer = startTimer(
        [&] {
            if (++ticks > 1)
                return true;
            // As a message box shown by the handler does: a loop of its own until it closes.
            auto box = Glib::MainLoop::create();
            auto giveUp = Glib::signal_timeout().connect(
                [&] {
                    box->quit();
                    return false;
                },
                10000);
            auto watch = Glib::signal_timeout().connect(
                [&] {
                    if (ticks < 2)
                        return true;
                    secondTickInsideTheFirst = true;
                    box->quit();
                    return false;
                },
                5);
            box->run();
            giveUp.disconnect();
            watch.disconnect();
            outer->quit();
            return true;
        },
        20ms);
    outer->run();
    timer.disconnect();
    EXPECT_TRUE(secondTickInsideTheFirst);
}

TEST(Timer, KeepsItsIntervalWhileItsOwnHandlerWaitsInANestedLoop)
{
    constexpr auto interval = 100ms;
    // GLib's clock has millisecond steps; a tick may come that much early of the exact mark.
    constexpr auto tolerance = 5ms;
    std::vector<gint64> ticks;
    auto outer = Glib::MainLoop::create();
    sigc::connection timer = startTimer(
        [&] {
            ticks.push_back(g_get_monotonic_time());
            if (ticks.size() > 1)
                return true;
            // As a message box left open for a while: a loop of its own.
            auto box = Glib::MainLoop::create();
            Glib::signal_timeout().connect_once([&] { box->quit(); }, 450);
            box->run();
            outer->quit();
            return true;
        },
        interval);
    outer->run();
    timer.disconnect();
    // Ticks at 100, 200, 300 and 400 ms after the first, inside its handler's loop.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 5u);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1],
                  std::chrono::microseconds(interval - tolerance).count())
            << "tick " << i;
    }
}

TEST(Timer, CutConnectionStopsTheTicksArmedInsideTheHandler)
{
    int ticks = 0;
    sigc::connection timer;
    auto loop = Glib::MainLoop::create();
    timer = startTimer(
        [&] {
            if (++ticks == 1) {
                auto box = Glib::MainLoop::create();
                Glib::signal_timeout().connect_once([&] { box->quit(); }, 150);
                box->run();
                timer.disconnect();
                // Three intervals: a tick still armed would come within them.
                Glib::signal_timeout().connect_once([&] { loop->quit(); }, 150);
            }
            return true;
        },
        50ms);
    loop->run();
    EXPECT_FALSE(timer.connected());
    EXPECT_GE(ticks, 2);
    const int seen = ticks;
    auto after = Glib::MainLoop::create();
    Glib::signal_timeout().connect_once([&] { after->quit(); }, 150);
    after->run();
    EXPECT_EQ(ticks, seen);
}

TEST(Timer, StopsWhenTheHandlerSaysSo)
{
    int ticks = 0;
    auto loop = Glib::MainLoop::create();
    startTimer(
        [&] {
            ++ticks;
            // A second timer would tick again well within this pause if the first went on.
            Glib::signal_timeout().connect_once([&] { loop->quit(); }, 200);
            return false;
        },
        20ms);
    loop->run();
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace quendrix
