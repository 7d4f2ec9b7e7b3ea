// The windows' timer against the toolkit's main loop.
#include "platform/Timer.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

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
