// Modal boxes run through the application object: a box opened from another's loop, as a
// timer's box is, ends when the box below it is answered.
#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace quendrix {
namespace {

TEST(Modal, AnsweringABoxEndsTheBoxesOpenedFromItsLoop)
{
    Application& application = test::application();
    Gtk::MessageDialog outer("outer", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    Gtk::MessageDialog inner("inner", false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    int innerResponse = 0;
    bool innerReturned = false;
    // Once the outer box shows, the inner one opens from its loop; once that shows, the outer
    // one is answered.
    outer.signal_map().connect([&] {
        Glib::signal_idle().connect_once([&] {
            inner.signal_map().connect(
                [&] { Glib::signal_idle().connect_once([&] { outer.response(Gtk::RESPONSE_OK); }); });
            innerResponse = application.runModal(inner);
            innerReturned = true;
        });
    });
    // Were the inner box left open, the test gives up after a while instead of hanging.
    auto giveUp = Glib::signal_timeout().connect(
        [&] {
            inner.response(Gtk::RESPONSE_CANCEL);
            return false;
        },
        10000);
    const int outerResponse = application.runModal(outer);
    giveUp.disconnect();
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(innerResponse, Gtk::RESPONSE_NONE);
    EXPECT_EQ(outerResponse, Gtk::RESPONSE_OK);
    EXPECT_FALSE(application.terminated());
}

}  // namespace
}  // namespace quendrix
