// WebKit and its processes start once a user is at the login window, not before: the
// application's first-input call and the login window's use of it.
#include <gtest/gtest.h>

#include <string>

#include "WindowFixture.h"

namespace quendrix::test {
namespace {

// Real pointer movement through the X server, as a user's: events made up inside the
// process would not pass the toolkit's event dispatch.
void movePointerOver(Gtk::Window& window)
{
    int x = 0;
    int y = 0;
    window.get_window()->get_origin(x, y);
    for (const int step : {20, 60}) {
        const std::string command =
            "xdotool mousemove " + std::to_string(x + step) + " " + std::to_string(y + step);
        gint status = 0;
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_EQ(status, 0);
    }
}

struct Counter : sigc::trackable {
    void count() { ++calls; }
    int calls = 0;
};

class BrowserWarmupTest : public WindowFixture {};

TEST_F(BrowserWarmupTest, TheFirstInputRunsTheActionOnceAndShowingAWindowIsNoInput)
{
    Counter counter;
    application().callOnFirstInput(sigc::mem_fun(counter, &Counter::count));
    Gtk::Window window;
    window.set_default_size(200, 150);
    window.add_events(Gdk::POINTER_MOTION_MASK);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.get_mapped(); }));
    pump();
    EXPECT_EQ(counter.calls, 0);

    movePointerOver(window);
    EXPECT_TRUE(waitUntil([&] { return counter.calls > 0; }));
    movePointerOver(window);
    pump();
    EXPECT_EQ(counter.calls, 1);
}

TEST_F(BrowserWarmupTest, TheLoginWindowLeftAloneHoldsNoBrowserAndAUserWarmsIt)
{
    createWindows();
    showLoginWindow();
    pump();
    EXPECT_FALSE(form2->info.hasView());

    movePointerOver(*form1);
    EXPECT_TRUE(waitUntil([this] { return form2->info.hasView(); }));
    // Warm, not shown: the information window stays hidden and the login window up.
    EXPECT_FALSE(form2->get_visible());
    EXPECT_TRUE(form1->get_visible());
}

}  // namespace
}  // namespace quendrix::test
