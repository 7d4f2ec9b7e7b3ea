// Which events the browser takes and which reach its accelerator object.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "browser/WebBrowser.h"
#include "info/BrowserKeyboard.h"
#include "platform/VirtualKeys.h"

namespace quendrix {
namespace {

// The array holds 32 entries. Those after the twelve listed are zero by aggregate initialization,
// so the whole table is compared.
TEST(Pagekeys, HoldsTheBytesOfTheKeySet)
{
    const std::array<std::uint8_t, 32> expected{0x00, 0x01, 0x00, 0x00, 0xE0, 0x01,
                                                0xFF, 0x03, 0xF0, 0xFF, 0xBF, 0x06};
    EXPECT_EQ(pagekeys, expected);
}

TEST(Pagekeys, MembersAreBackspaceArrowsDigitsAndLettersDToUWYZ)
{
    std::vector<int> members;
    // The scan runs from -1 past 255, so any code outside the byte range that inPagekeys accepted
    // would show up as an unexpected member.
    for (int code = -1; code <= 300; ++code) {
        if (inPagekeys(code))
            members.push_back(code);
    }
    // The expected codes are built in ascending order to match the order of the scan: backspace,
    // the four arrows, the digits, then letters.
    std::vector<int> expected{0x08, 0x25, 0x26, 0x27, 0x28};
    for (int code = 0x30; code <= 0x39; ++code)
        expected.push_back(code);
    for (int code = 'D'; code <= 'U'; ++code)
        expected.push_back(code);
    expected.insert(expected.end(), {'W', 'Y', 'Z'});
    EXPECT_EQ(members, expected);
}

struct KeyvalCase {
    guint keyval;
    int code;
};

class KeyvalMapping : public testing::TestWithParam<KeyvalCase> {};

// Lower and upper case give the same code (a and A both 0x41). A keyval with no code, such as the
// Cyrillic letter, gives 0.
TEST_P(KeyvalMapping, GivesTheWindowsCode)
{
    EXPECT_EQ(virtualKeyFromKeyval(GetParam().keyval), GetParam().code);
}

// Each case is named by gdk_keyval_name, so "a" and "A" stay distinct names.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyvalMapping,
    testing::Values(KeyvalCase{GDK_KEY_a, 0x41}, KeyvalCase{GDK_KEY_A, 0x41},
                    KeyvalCase{GDK_KEY_z, 0x5A}, KeyvalCase{GDK_KEY_0, 0x30},
                    KeyvalCase{GDK_KEY_9, 0x39}, KeyvalCase{GDK_KEY_Left, 0x25},
                    KeyvalCase{GDK_KEY_Up, 0x26}, KeyvalCase{GDK_KEY_Right, 0x27},
                    KeyvalCase{GDK_KEY_Down, 0x28}, KeyvalCase{GDK_KEY_BackSpace, 0x08},
                    KeyvalCase{GDK_KEY_Tab, 0x09}, KeyvalCase{GDK_KEY_ISO_Left_Tab, 0x09},
                    KeyvalCase{GDK_KEY_Return, 0x0D}, KeyvalCase{GDK_KEY_Escape, 0x1B},
                    KeyvalCase{GDK_KEY_Delete, 0x2E}, KeyvalCase{GDK_KEY_F5, 0x74},
                    KeyvalCase{GDK_KEY_F12, 0x7B}, KeyvalCase{GDK_KEY_KP_5, 0x65},
                    KeyvalCase{GDK_KEY_Cyrillic_ef, 0}),
    [](const auto& info) { return std::string(gdk_keyval_name(info.param.keyval)); });

// A key event as the display would deliver it for the physical key that carries keyval.
GdkEventKey keyEventFor(guint keyval, guint typedKeyval, guint8 group)
{
    // The event's keycode is the first physical key the default display's keymap lists for keyval,
    // or 0 when none does. Its keyval is typedKeyval, which lets a case claim that a layout typed
    // a different letter on that key. The entry array is freed with g_free after its keycode is
    // copied.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    EXPECT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count));
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = typedKeyval;
    event.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    event.group = group;
    g_free(keys);
    return event;
}

TEST(KeyEventMapping, UsesThePhysicalKeyInTheFirstGroup)
{
    EXPECT_EQ(virtualKeyOf(keyEventFor(GDK_KEY_c, GDK_KEY_c, 0)), 0x43);
    EXPECT_EQ(virtualKeyOf(keyEventFor(GDK_KEY_F5, GDK_KEY_F5, 0)), 0x74);
    // The same key under a Cyrillic layout types another letter but keeps its code, so
    // that Ctrl+C copies whatever the layout.
    EXPECT_EQ(virtualKeyOf(keyEventFor(GDK_KEY_c, GDK_KEY_Cyrillic_es, 1)), 0x43);
}

// Records what the hook asks of the browser; the browser's answers are set per case.
class RecordingBrowser : public IBrowserControl {
public:
    // The accelerator keeps only the type of every event handed to it, which lets a case count
    // translations.
    struct Accelerator : IInPlaceActiveObject {
        void TranslateAccelerator(const GdkEvent& event) override { seen.push_back(event.type); }
        std::vector<GdkEventType> seen;
    };

    // Every offer is counted, and the case decides whether the browser claims the event.
    bool IsDialogMessage(GdkEvent*) override
    {
        ++offered;
        return takes;
    }
    bool Busy() const override { return busy; }
    // Every lookup is counted, so the state test can see how often the object was asked for.
    std::shared_ptr<IInPlaceActiveObject> Application() override
    {
        ++lookups;
        return gives ? accelerator : nullptr;
    }

    bool takes = true;
    bool busy = false;
    bool gives = true;
    int offered = 0;
    int lookups = 0;
    std::shared_ptr<Accelerator> accelerator = std::make_shared<Accelerator>();
};

// Fields are, in order: whether the browser claims the event, is busy, gives its object, and
// whether the caller already holds one. Then come the event type and code, the expected return,
// and whether the accelerator should receive the event.
struct HookCase {
    const char* what;
    bool takes, busy, gives, held;
    GdkEventType type;
    int code;
    bool handled;
    bool translated;
};

class HookDecision : public testing::TestWithParam<HookCase> {};

TEST_P(HookDecision, FollowsTheForwardingRules)
{
    const HookCase& c = GetParam();
    RecordingBrowser browser;
    browser.takes = c.takes;
    browser.busy = c.busy;
    browser.gives = c.gives;
    // When held is set, the caller's slot starts with the accelerator, so no lookup is needed to
    // translate.
    std::shared_ptr<IInPlaceActiveObject> activeobj;
    if (c.held)
        activeobj = browser.accelerator;

    GdkEvent event{};
    event.type = c.type;
    // The event carries only its type; the key code is passed separately.
    EXPECT_EQ(forwardBrowserMessage(&browser, activeobj, &event, c.code), c.handled) << c.what;
    EXPECT_EQ(browser.accelerator->seen.size(), c.translated ? 1u : 0u) << c.what;
    // Every case, whatever its outcome, offers the event to the browser exactly once.
    EXPECT_EQ(browser.offered, 1) << c.what;
}

constexpr auto kDown = GDK_KEY_PRESS;
constexpr auto kUp = GDK_KEY_RELEASE;

// For example, "page key down" uses 'D', a page key, so it is handled but not translated. The code
// 0x144 is outside the table, so it is translated. An event the browser does not take returns
// false. "object held" translates even though the browser gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookDecision,
    testing::Values(
        HookCase{"another window's event", false, false, true, true, kDown, 'A', false, false},
        HookCase{"busy browser", true, true, true, true, kDown, 'A', true, false},
        HookCase{"no accelerator object yet", true, false, false, false, kDown, 'A', true, false},
        HookCase{"object obtained now", true, false, true, false, kDown, 'A', true, true},
        HookCase{"object held", true, false, false, true, kDown, 'C', true, true},
        HookCase{"page key down", true, false, true, true, kDown, 'D', true, false},
        HookCase{"page key up", true, false, true, true, kUp, 0x25, true, false},
        HookCase{"backspace", true, false, true, true, kDown, 0x08, true, false},
        HookCase{"tab", true, false, true, true, kDown, 0x09, true, true},
        HookCase{"escape", true, false, true, true, kUp, 0x1B, true, true},
        HookCase{"F5", true, false, true, true, kDown, 0x74, true, true},
        HookCase{"code above 255", true, false, true, true, kDown, 0x144, true, true},
        HookCase{"mouse press", true, false, true, true, GDK_BUTTON_PRESS, 0, true, true},
        HookCase{"pointer motion", true, false, true, true, GDK_MOTION_NOTIFY, 0, true, true}),
    [](const auto& info) {
        // Non-alphanumeric characters become underscores, since parameter names may hold only
        // letters, digits and underscores.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST(HookDecisionState, LooksTheObjectUpOnceAndRetriesUntilGiven)
{
    RecordingBrowser browser;
    browser.gives = false;
    std::shared_ptr<IInPlaceActiveObject> activeobj;
    GdkEvent event{};
    event.type = GDK_BUTTON_PRESS;

    // With nothing given, both calls ask again and the slot stays empty: 2 lookups. Once the
    // object is given, the third call stores it and the fourth reuses it, for 3 lookups in all.
    forwardBrowserMessage(&browser, activeobj, &event, 0);
    forwardBrowserMessage(&browser, activeobj, &event, 0);
    EXPECT_EQ(browser.lookups, 2);
    EXPECT_FALSE(activeobj);

    browser.gives = true;
    forwardBrowserMessage(&browser, activeobj, &event, 0);
    forwardBrowserMessage(&browser, activeobj, &event, 0);
    EXPECT_EQ(browser.lookups, 3);
    EXPECT_EQ(activeobj, browser.accelerator);
}

TEST(HookDecisionState, WithoutBrowserLeavesEveryEventToTheToolkit)
{
    std::shared_ptr<IInPlaceActiveObject> activeobj;
    GdkEvent event{};
    event.type = GDK_KEY_PRESS;
    // A null browser yields false.
    EXPECT_FALSE(forwardBrowserMessage(nullptr, activeobj, &event, 'A'));
}

}  // namespace
}  // namespace quendrix
