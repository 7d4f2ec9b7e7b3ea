// The picture button on a real window: the transition table with synthesized pointer
// events, the displayed picture compared by the pixels it draws.
#include "controls/ImgBtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "controls/Image.h"

namespace quendrix {
namespace {

using test::Rgba;

// The three state colours differ, so one sampled pixel, drawn or stored, tells which state picture
// is showing.
constexpr Rgba kNormal = 0xC0101AFF;
constexpr Rgba kEnter = 0x20C020FF;
constexpr Rgba kDown = 0x2030D0FF;
constexpr Rgba kGround = 0x000000FF;

// leftUpOutside releases at (70, 50). That point lies beyond both the 40 pixel width and the 30
// pixel height of the button, so the release falls outside it.
enum class Step { enter, leave, leftDown, leftUpInside, leftUpOutside };

// A button of 40 x 30 at (20, 10) in a shown window, with three solid state pictures.
struct Rig {
    // Every Rig builds its own window, so a test or table row starts from an idle button that has
    // seen no events.
    Rig()
    {
        window.set_decorated(false);
        window.add(fixed);
        fixed.put(button, 20, 10);
        button.set_size_request(40, 30);
        button.setNormalPic(test::solidPicture(40, 30, kNormal));
        button.setMouseEnterPic(test::solidPicture(40, 30, kEnter));
        button.setMouseDownPic(test::solidPicture(40, 30, kDown));
        // Writing a state picture does not change what is displayed, as
        // WritingAStatePictureShowsOnlyAtTheNextTransition checks. The normal picture is therefore
        // put on display explicitly.
        button.setPicture(button.NormalPic());
        // The click handler records the pressed flag and the drawn pixel at the moment of the
        // click. This lets ClickComesBeforeTheReleaseHandling see the state before the release is
        // handled.
        button.signal_click().connect([this] {
            ++clicks;
            pressedAtClick = button.Pressed();
            shownAtClick = test::drawnPixel(button, 5, 5);
        });
        // The down and up handlers record the button number for every mouse button, including
        // right and middle, which the left-button state ignores.
        button.signal_mouse_down().connect(
            [this](GdkEventButton* e) { downs.push_back(e->button); });
        button.signal_mouse_up().connect([this](GdkEventButton* e) { ups.push_back(e->button); });
        window.show_all();
        // The wait covers the input window as well as the mapping, because every synthesized event
        // is sent to that window. mapped stays false on timeout, and tests assert it outside the
        // constructor.
        mapped = test::waitUntil([this] { return button.get_mapped() && button.inputWindow(); });
    }

    // Press and inside release land at (5, 5), well within the 40 x 30 area.
    void run(Step step)
    {
        auto input = button.inputWindow();
        switch (step) {
            case Step::enter:
                test::sendCrossing(input, true);
                break;
            case Step::leave:
                test::sendCrossing(input, false);
                break;
            case Step::leftDown:
                test::sendButton(input, GDK_BUTTON_PRESS, 1, 5, 5);
                break;
            case Step::leftUpInside:
                test::sendButton(input, GDK_BUTTON_RELEASE, 1, 5, 5);
                break;
            case Step::leftUpOutside:
                test::sendButton(input, GDK_BUTTON_RELEASE, 1, 70, 50);
                break;
        }
    }

    // Samples the pixel the button actually draws, not its stored Picture, so the rendering path
    // is checked too.
    Rgba shown() { return test::drawnPixel(button, 5, 5); }

    Gtk::Window window;
    Gtk::Fixed fixed;
    TImgBtn button;
    bool mapped = false;
    int clicks = 0;
    bool pressedAtClick = false;
    Rgba shownAtClick = 0;
    std::vector<guint> downs;
    std::vector<guint> ups;
};

class ImgBtnTest : public ::testing::Test {
protected:
    // A window that never mapped would make every synthesized event meaningless, so the test stops
    // here.
    void SetUp() override { ASSERT_TRUE(rig.mapped); }
    void run(Step step) { rig.run(step); }
    Rgba shown() { return rig.shown(); }

    Rig rig;
    // These references alias into rig. They are valid because members initialise in declaration
    // order and rig is declared first.
    TImgBtn& button = rig.button;
    int& clicks = rig.clicks;
};

// The before steps bring a fresh button to the starting state. The event is then applied, and
// pressed, inside, the displayed colour and the click count are expected after it.
struct Transition {
    const char* name;
    std::vector<Step> before;  // reaches the starting state
    Step event;
    bool pressed;
    bool inside;
    Rgba displayed;
    int clicks;
};

TEST(ImgBtn, FollowsTheTransitionTable)
{
    // Example: in "pressed outside, enters", the steps enter, leftDown and leave leave the button
    // pressed with the normal picture. Entering again shows the down picture, still pressed, with
    // no click. A press with no prior crossing counts as pressed but leaves Inside false.
    const std::vector<Transition> table{
        {"idle, enters", {}, Step::enter, false, true, kEnter, 0},
        {"hover, leaves", {Step::enter}, Step::leave, false, false, kNormal, 0},
        {"hover, left down", {Step::enter}, Step::leftDown, true, true, kDown, 0},
        {"pressed inside, left up",
         {Step::enter, Step::leftDown},
         Step::leftUpInside,
         false,
         true,
         kEnter,
         1},
        {"pressed inside, leaves",
         {Step::enter, Step::leftDown},
         Step::leave,
         true,
         false,
         kNormal,
         0},
        {"pressed outside, enters",
         {Step::enter, Step::leftDown, Step::leave},
         Step::enter,
         true,
         true,
         kDown,
         0},
        {"pressed outside, left up",
         {Step::enter, Step::leftDown, Step::leave},
         Step::leftUpOutside,
         false,
         false,
         kNormal,
         0},
        {"idle, left down before entering", {}, Step::leftDown, true, false, kDown, 0},
    };
    for (const Transition& row : table) {
        SCOPED_TRACE(row.name);
        // A new Rig per row keeps state from leaking between rows, at the cost of a new window
        // each time.
        Rig fresh;
        ASSERT_TRUE(fresh.mapped);
        for (Step step : row.before)
            fresh.run(step);
        fresh.run(row.event);
        EXPECT_EQ(fresh.button.Pressed(), row.pressed);
        EXPECT_EQ(fresh.button.Inside(), row.inside);
        EXPECT_EQ(fresh.shown(), row.displayed);
        // The stored Picture is checked beside the drawn pixel, so the displayed picture and the
        // drawing must agree.
        EXPECT_EQ(test::pixelAt(fresh.button.Picture(), 0, 0), row.displayed);
        EXPECT_EQ(fresh.clicks, row.clicks);
    }
}

TEST_F(ImgBtnTest, ClickComesBeforeTheReleaseHandling)
{
    run(Step::enter);
    run(Step::leftDown);
    run(Step::leftUpInside);
    // At the click the button still reports pressed and shows the down picture. Only afterwards
    // does the release handling switch it to the hover picture.
    ASSERT_EQ(clicks, 1);
    EXPECT_TRUE(rig.pressedAtClick);
    EXPECT_EQ(rig.shownAtClick, kDown);
    EXPECT_EQ(shown(), kEnter);
}

TEST_F(ImgBtnTest, OutAndBackWhileHeldThenOneClick)
{
    run(Step::enter);
    run(Step::leftDown);
    run(Step::leave);
    EXPECT_EQ(shown(), kNormal);
    run(Step::enter);
    EXPECT_EQ(shown(), kDown);
    run(Step::leftUpInside);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shown(), kEnter);
}

TEST_F(ImgBtnTest, RightAndMiddleButtonsChangeNothingButRaiseTheirEvents)
{
    // Each pass enters and leaves, so both passes start idle. The recorded numbers must come in
    // the order sent: 3, then 2.
    for (guint other : {3u, 2u}) {
        SCOPED_TRACE(other);
        run(Step::enter);
        test::sendButton(button.inputWindow(), GDK_BUTTON_PRESS, other, 5, 5);
        EXPECT_FALSE(button.Pressed());
        EXPECT_EQ(shown(), kEnter);
        test::sendButton(button.inputWindow(), GDK_BUTTON_RELEASE, other, 5, 5);
        EXPECT_EQ(shown(), kEnter);
        EXPECT_EQ(clicks, 0);
        run(Step::leave);
    }
    EXPECT_EQ(rig.downs, (std::vector<guint>{3, 2}));
    EXPECT_EQ(rig.ups, (std::vector<guint>{3, 2}));
}

TEST_F(ImgBtnTest, DoubleClickIsOneClick)
{
    // The sequence is the one GDK delivers for a double click: a GDK_2BUTTON_PRESS follows the
    // second ordinary press, before its release.
    auto input = button.inputWindow();
    run(Step::enter);
    test::sendButton(input, GDK_BUTTON_PRESS, 1, 5, 5);
    test::sendButton(input, GDK_BUTTON_RELEASE, 1, 5, 5);
    test::sendButton(input, GDK_BUTTON_PRESS, 1, 5, 5);
    test::sendButton(input, GDK_2BUTTON_PRESS, 1, 5, 5);
    test::sendButton(input, GDK_BUTTON_RELEASE, 1, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shown(), kEnter);
}

TEST_F(ImgBtnTest, WritingAStatePictureShowsOnlyAtTheNextTransition)
{
    constexpr Rgba kSelected = 0xE0E000FF;
    // The new normal picture is written while idle. It stays unseen through the enter, and shows
    // only when the leave returns the button to its normal state.
    button.setNormalPic(test::solidPicture(40, 30, kSelected));
    EXPECT_EQ(shown(), kNormal);
    run(Step::enter);
    EXPECT_EQ(shown(), kEnter);
    run(Step::leave);
    EXPECT_EQ(shown(), kSelected);
}

TEST_F(ImgBtnTest, AnEmptyStatePictureShowsWhatLiesBeneath)
{
    button.setMouseEnterPic({});
    run(Step::enter);
    // In this Rgba layout the low byte is the alpha, so 0 means nothing opaque was drawn at (5,
    // 5).
    EXPECT_EQ(shown() & 0xFF, 0u);
    EXPECT_FALSE(button.Picture());
}

TEST(ImgBtn, NewButtonIsFiftySquareTransparentAndEmpty)
{
    TImgBtn button;
    int width = 0;
    int height = 0;
    button.get_size_request(width, height);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 50);
    EXPECT_TRUE(button.Transparent());
    EXPECT_FALSE(button.Pressed());
    EXPECT_FALSE(button.Inside());
    EXPECT_FALSE(button.Picture());
    EXPECT_FALSE(button.NormalPic());
    EXPECT_FALSE(button.MouseEnterPic());
    EXPECT_FALSE(button.MouseDownPic());
}

TEST(ImgBtn, DrawsWithAlphaOverWhatLiesBeneath)
{
    // The button sits at (10, 10) over an opaque blue image filling (0, 0) to (100, 60). The blue
    // comes from kGround with the blue byte set.
    Gtk::Window window;
    Gtk::Fixed fixed;
    TImage ground;
    TImgBtn button;
    window.add(fixed);
    fixed.put(ground, 0, 0);
    ground.set_size_request(100, 60);
    ground.setPicture(test::solidPicture(100, 60, kGround | 0x0000FF00));  // blue
    fixed.put(button, 10, 10);
    button.set_size_request(40, 30);
    // Left half transparent, right half half-transparent white.
    auto picture = test::solidPicture(40, 30, 0x00000000);
    // Copies a 20 x 30 half-transparent white block into columns 20 to 39. Columns 0 to 19 stay
    // fully transparent.
    test::solidPicture(20, 30, 0xFFFFFF80)->copy_area(0, 0, 20, 30, picture, 20, 0);
    button.setPicture(picture);
    window.show_all();
    ASSERT_TRUE(test::waitUntil([&] { return button.get_mapped(); }));

    // Point (15, 15) is button column 5, in the transparent half, so the ground's blue shows
    // unchanged.
    EXPECT_EQ(test::drawnPixel(fixed, 15, 15), 0x0000FFFFu);
    // Point (45, 15) is button column 35, in the white half. White at alpha 128/255 over blue
    // gives red near 255 × 128/255 = 128. Blue stays 255 and the result stays opaque; the
    // tolerance of 2 allows for rounding.
    const Rgba blended = test::drawnPixel(fixed, 45, 15);
    EXPECT_NEAR(static_cast<int>(blended >> 24), 128, 2);          // red
    EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xFF), 255, 2);  // blue
    EXPECT_EQ(blended & 0xFF, 0xFFu);
}

TEST(ImgBtn, CarriesItsAccessibleNameAndRole)
{
    TImgBtn button;
    button.setAccessibleName("登录");
    EXPECT_EQ(button.get_accessible()->get_name(), "登录");
    EXPECT_EQ(button.get_accessible()->get_role(), Atk::ROLE_PUSH_BUTTON);
}

// The press action of assistive technology, through the accessible as AT-SPI reaches it.
TEST(ImgBtn, TheClickActionPressesLikeTheMouseWhereTheMouseCould)
{
    // accepted is the expected return of atk_action_do_action. Hidden and disabled buttons refuse,
    // as the mouse cannot reach them either.
    struct Row {
        const char* name;
        bool shown;
        bool sensitive;
        bool accepted;
    };
    const Row rows[] = {
        {"shown", true, true, true},
        {"hidden", false, true, false},
        {"disabled", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig fresh;
        ASSERT_TRUE(fresh.mapped);
        fresh.button.set_visible(row.shown);
        fresh.button.set_sensitive(row.sensitive);
        // Lets the visibility and sensitivity changes take effect before the accessible is
        // queried.
        test::pump();
        AtkObject* accessible = fresh.button.get_accessible()->gobj();
        ASSERT_TRUE(ATK_IS_ACTION(accessible));
        AtkAction* action = ATK_ACTION(accessible);
        ASSERT_EQ(atk_action_get_n_actions(action), 1);
        EXPECT_STREQ(atk_action_get_name(action, 0), "click");

        AtkStateSet* states = atk_object_ref_state_set(accessible);
        EXPECT_EQ(atk_state_set_contains_state(states, ATK_STATE_SENSITIVE), row.sensitive);
        g_object_unref(states);

        // Acceptance is reported at once, but the click itself is not raised inside this call.
        EXPECT_EQ(atk_action_do_action(action, 0), row.accepted);
        // Pressed from the main loop, so that a box the click opens does not hold the caller.
        EXPECT_EQ(fresh.clicks, 0);
        if (row.accepted) {
            EXPECT_TRUE(test::waitUntil([&] { return fresh.clicks == 1; }));
        }
        // The extra pump shows that a refused action never clicks later and an accepted one clicks
        // only once.
        test::pump();
        EXPECT_EQ(fresh.clicks, row.accepted ? 1 : 0);
        // The only action has index 0, so index 1 is refused.
        EXPECT_FALSE(atk_action_do_action(action, 1));
    }
}

TEST_F(ImgBtnTest, AClickActionThatMeetsAHiddenButtonLaterDoesNothing)
{
    AtkAction* action = ATK_ACTION(button.get_accessible()->gobj());
    // The action is accepted while the button is shown. The button is then hidden before the main
    // loop runs it, and the deferred click finds it hidden and does nothing.
    ASSERT_TRUE(atk_action_do_action(action, 0));
    button.hide();
    test::pump();
    EXPECT_EQ(clicks, 0);
}

TEST(ImgBtn, ReportsTheCheckedStateOfACheckableButton)
{
    // Reads four states in a fixed order: checkable, checked, selectable, selected.
    const auto states = [](TImgBtn& button) {
        AtkStateSet* set = atk_object_ref_state_set(button.get_accessible()->gobj());
        std::vector<bool> found;
        for (AtkStateType type :
             {ATK_STATE_CHECKABLE, ATK_STATE_CHECKED, ATK_STATE_SELECTABLE, ATK_STATE_SELECTED})
            found.push_back(atk_state_set_contains_state(set, type));
        g_object_unref(set);
        return found;
    };
    TImgBtn button;
    EXPECT_EQ(states(button), (std::vector<bool>{false, false, false, false}));
    button.setCheckable(true);
    // Making the button checkable adds both checkable and selectable. Checking it later adds
    // checked and selected together.
    EXPECT_EQ(states(button), (std::vector<bool>{true, false, true, false}));
    int notified = 0;
    g_signal_connect_swapped(button.get_accessible()->gobj(), "state-change::checked",
                             G_CALLBACK(+[](int* count) { ++*count; }), &notified);
    button.setChecked(true);
    EXPECT_EQ(states(button), (std::vector<bool>{true, true, true, true}));
    button.setChecked(true);
    // The second setChecked(true) changes nothing, so only the first one notifies. The later
    // uncheck raises the count to 2.
    EXPECT_EQ(notified, 1);
    button.setChecked(false);
    EXPECT_EQ(states(button), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace quendrix
