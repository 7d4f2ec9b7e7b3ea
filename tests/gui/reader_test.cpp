// Reading pages in the information window: the find bar, the print dialog and the context
// menu, driven with real keys and clicks through the X server against a scripted service.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoginFixture.h"
#include "PageProbe.h"
#include "browser/FindBar.h"
#include "browser/PagePrint.h"
#include "browser/PageWindow.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {
namespace {

using Answer = test::ScriptedService::Answer;
using Request = test::ScriptedService::Request;

// Three matches of "apple" in three cases (and six of its first letter), a field of the page's own that counts what reaches
// it, a link of the site, one to another site, one to a local file, and a picture of the site.
constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>阅读</title></head><body>"
    "<p id='m1'>Apple 苹果 一</p><p id='m2'>the apple 二</p><p id='m3'>APPLE 三</p>"
    "<input id='field'>"
    "<p><a id='own' href='/form/article.asp'>本站文章</a></p>"
    "<p><a id='other' href='http://www.example.com/x'>他站</a></p>"
    "<p><a id='local' href='file:///etc/hostname'>本机文件</a></p>"
    "<p><img id='pic' src='/form/pic.png' width='40' height='40'></p>"
    "<p>banana</p>"
    "<script>window.keysSeen = [];"
    "addEventListener('keydown', e => { if (!['Control', 'Shift'].includes(e.key)) "
    "keysSeen.push(e.key); }, true);</script>"
    "</body></html>";

// Each test starts logged in, with the information window showing kPage fully loaded. The service
// accepts the login and answers every page request with kPage, so each id and match the tests name
// comes from that constant.
class ReaderTest : public test::LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        // The answers are scripted before the login click, so any request the click leads to finds
        // its answer ready.
        service.script("login", [](const Request& r) {
            return Answer{200, test::ScriptedService::loginAccepted(r)};
        });
        service.script("page", [](const Request&) { return Answer{200, kPage}; });
        typeLogin("demo", "demo1234");
        form1->loginClick();
        ASSERT_TRUE(form2->get_visible());
        // Both conditions are needed. The window's own busy flag clears, and the document has
        // finished loading. Later steps send keys and read element positions, which need the page
        // laid out.
        ASSERT_TRUE(test::waitUntil([this] {
            return !form2->info.Busy() && evaluate("document.readyState") == "complete";
        }));
        // bar() dereferences this pointer without a check, so every test relies on this assertion.
        ASSERT_NE(form2->info.findBar(), nullptr);
    }

    WebKitWebView* view() { return form2->info.view(); }
    FindBar& bar() { return *form2->info.findBar(); }
    // The script's result comes back as text, so checks below compare against strings such as
    // "complete", "true" or "o,k".
    std::string evaluate(const std::string& script) { return test::evaluate(view(), script); }

    // xdotool sends keys to the window that has X focus, and GTK passes them on to that window's
    // focused widget. So the toplevel is focused first and then the view inside it. Each step is
    // waited for because focus changes arrive asynchronously.
    void focusPage()
    {
        form2->get_window()->focus(GDK_CURRENT_TIME);
        ASSERT_TRUE(test::waitUntil([this] { return form2->has_toplevel_focus(); }));
        gtk_widget_grab_focus(GTK_WIDGET(view()));
        ASSERT_TRUE(test::waitUntil([this] { return gtk_widget_has_focus(GTK_WIDGET(view())); }));
    }

    // Real key strokes through the X server's test extension into the focused window.
    static void xdotool(const std::string& arguments)
    {
        gint status = 0;
        const std::string command = "xdotool " + arguments;
        // status receives the child's wait status. It is 0 only when xdotool exited normally with
        // code 0, so a failing xdotool command fails the test.
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_EQ(status, 0);
    }

    // Polls until the bar's count label equals text exactly, because the label changes only after
    // the engine answers. It returns false if waitUntil gives up.
    bool countShows(const std::string& text)
    {
        return test::waitUntil([&] { return bar().countText() == text; });
    }

    // Where an element of the page is on the screen, a few pixels into its left end, or its
    // right end.
    std::pair<int, int> screenPosition(const std::string& id, bool rightEnd = false)
    {
        // The expression yields "x y" in CSS pixels within the view, 5 pixels in from the chosen
        // end and at half the height. For example, left 8, top 100 and height 20 give "13 110".
        const std::string rect = evaluate("(() => { const r = document.getElementById('" + id +
                                          "').getBoundingClientRect(); return Math.round(" +
                                          (rightEnd ? "r.right - 5" : "r.left + 5") +
                                          ") + ' ' + Math.round(r.top + r.height / 2); })()");
        int x = 0;
        int y = 0;
        // If the result is not two numbers, x and y stay 0.
        std::istringstream(rect) >> x >> y;
        int originX = 0;
        int originY = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view())), &originX, &originY);
        // A widget without a GdkWindow of its own draws in its parent's, so the origin is the
        // parent's and the allocation offset must be added. For example, origin (200,150),
        // allocation (0,40) and point (13,110) give the screen point (213,300).
        if (!gtk_widget_get_has_window(GTK_WIDGET(view()))) {
            GtkAllocation place;
            gtk_widget_get_allocation(GTK_WIDGET(view()), &place);
            originX += place.x;
            originY += place.y;
        }
        return {originX + x, originY + y};
    }

    // The real pointer is moved and clicked through the X server, as a user's would be. Button 3
    // is the right button, which the context-menu tests use.
    void click(const std::string& id, int button = 1, bool rightEnd = false)
    {
        const auto [x, y] = screenPosition(id, rightEnd);
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                std::to_string(button));
    }

    // Which paragraph holds the page's selection: the match the engine went to.
    std::string selectedMatch()
    {
        // A match lies in a text node directly under its paragraph, so the anchor's parent id
        // names the paragraph holding the match, such as m1. The result is empty when nothing is
        // selected.
        return evaluate(
            "(() => { const s = getSelection(); return s.rangeCount ? "
            "s.anchorNode.parentElement.id : ''; })()");
    }
};

// Typing "apple" must count "Apple", "apple" and "APPLE", which are three matches in three cases,
// and select the first one in m1.
TEST_F(ReaderTest, ControlFOpensTheBarAndStepsThroughEveryMatchIgnoringCaseAndWrapping)
{
    focusPage();
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().isOpen() && bar().field().has_focus(); }));
    xdotool("type --delay 30 apple");
    ASSERT_TRUE(countShows("第 1 个，共 3 个"));
    EXPECT_EQ(selectedMatch(), "m1");
    // Enter, Enter, Enter wraps; Shift+Enter back; F3 and Shift+F3 the same from the bar.
    struct Step {
        const char* keys;
        const char* count;
        const char* match;
    };
    // Each row holds the keys, the expected count label and the paragraph expected to hold the
    // selection. From match 3, Return wraps to 1, and Shift+Return from 1 goes back to 3.
    const Step steps[] = {
        {"Return", "第 2 个，共 3 个", "m2"}, {"Return", "第 3 个，共 3 个", "m3"},
        {"Return", "第 1 个，共 3 个", "m1"}, {"shift+Return", "第 3 个，共 3 个", "m3"},
        {"F3", "第 1 个，共 3 个", "m1"},     {"shift+F3", "第 3 个，共 3 个", "m3"},
    };
    for (const Step& step : steps) {
        xdotool(std::string("key ") + step.keys);
        EXPECT_TRUE(countShows(step.count)) << step.keys << ": " << bar().countText();
        EXPECT_TRUE(test::waitUntil([&] { return selectedMatch() == step.match; }))
            << step.keys << ": " << selectedMatch();
    }
    // A changed text starts from the top again.
    xdotool("key BackSpace");
    EXPECT_TRUE(countShows("第 1 个，共 3 个"));
    EXPECT_TRUE(test::waitUntil([&] { return selectedMatch() == "m1"; }));
}

// One key costs no wait, and a burst of keys costs two searches, not one per key: the first
// key's at once, the text typed by then once typing pauses.
TEST_F(ReaderTest, TheFirstKeySearchesAtOnceAndTheRestOnceTypingPauses)
{
    focusPage();
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().field().has_focus(); }));
    // Each found-text signal from the engine's controller is one search that got an answer.
    // Counting them counts the searches the bar made.
    WebKitFindController* controller = webkit_web_view_get_find_controller(view());
    int answers = 0;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // needs. "swapped" passes &answers as the first argument.
    const gulong found = g_signal_connect_swapped(
        controller, "found-text", G_CALLBACK(+[](int* count, guint) { ++*count; }), &answers);
    std::vector<std::string> searchedAtKey;
    // After the bar's own handler: what the engine was asked for by the time a key is in.
    auto watch = bar().field().signal_changed().connect([&] {
        const char* text = webkit_find_controller_get_search_text(controller);
        searchedAtKey.emplace_back(text != nullptr ? text : "");
    });
    // set_text emits "changed" synchronously, so each call adds one entry. No main loop runs
    // between the calls, so nothing held back for a pause can run here.
    for (const char* text : {"a", "ap", "app", "appl", "apple"})
        bar().field().set_text(text);
    watch.disconnect();
    // Only the first key's text reached the engine at once. The other four were held, so every
    // entry still reads "a".
    EXPECT_EQ(searchedAtKey, (std::vector<std::string>{"a", "a", "a", "a", "a"}));
    EXPECT_TRUE(countShows("第 1 个，共 3 个"));
    // There are two answers: one for "a", and one for "apple" once the count wait has run the loop
    // through the pause.
    EXPECT_EQ(answers, 2);
    // The handler points at the local answers, so it must go before the test returns.
    g_signal_handler_disconnect(controller, found);
}

// The count names the match the page shows selected, also where counting steps would not:
// the page's script changes the matches, or a click moves where the next search starts.
struct MovedMatch {
    // Each row drives one case of the test below. Only before is dereferenced unconditionally, so
    // it must be "" rather than null when no keys are wanted.
    const char* name;
    const char* before;    // keys in the bar once "apple" is counted
    const char* script;    // then run in the page, or null
    const char* clickEnd;  // or the paragraph clicked at its right end, or null
    const char* keys;      // then
    const char* count;
    const char* match;
};

class FindCountTest : public ReaderTest, public ::testing::WithParamInterface<MovedMatch> {};

TEST_P(FindCountTest, NamesTheSelectedMatch)
{
    const MovedMatch& c = GetParam();
    focusPage();
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().field().has_focus(); }));
    xdotool("type --delay 30 apple");
    ASSERT_TRUE(countShows("第 1 个，共 3 个"));
    if (*c.before != '\0') {
        // Both rows that use this step press Return twice, moving from match 1 to match 3. That is
        // why 3 of 3 is asserted here.
        xdotool(std::string("key --delay 100 ") + c.before);
        ASSERT_TRUE(countShows("第 3 个，共 3 个")) << bar().countText();
    }
    if (c.script != nullptr)
        evaluate(std::string(c.script) + "; 'done'");
    if (c.clickEnd != nullptr) {
        // Clicking at the right end puts the caret after that paragraph's match, so the next
        // search starts beyond or before it.
        click(c.clickEnd, 1, true);
        // The click has reached the page once it left a caret there.
        ASSERT_TRUE(test::waitUntil([&] {
            return evaluate("getSelection().isCollapsed") == "true" &&
                   selectedMatch() == c.clickEnd;
        }));
    }
    xdotool(std::string("key ") + c.keys);
    EXPECT_TRUE(test::waitUntil([&] { return selectedMatch() == c.match; })) << selectedMatch();
    EXPECT_TRUE(countShows(c.count)) << bar().countText();
}

// ScriptAddsOneAbove inserts m0 above the selected m1, so Return lands on m2, which is now match 3
// of 4. ScriptRemovesOneAbove deletes m2 while m3 is selected, so Shift+Return reaches m1, match 1
// of 2. ClickFurtherDown leaves the caret after m2's match, so F3 finds m3. ClickAboveGoingBack
// leaves the caret after m1's match, so Shift+F3 finds m1. The last argument names each test after
// its row.
INSTANTIATE_TEST_SUITE_P(
    ReaderTest, FindCountTest,
    ::testing::Values(
        MovedMatch{"ScriptAddsOneAbove", "",
                   "document.body.insertAdjacentHTML('afterbegin', \"<p id='m0'>apple 零</p>\")",
                   nullptr, "Return", "第 3 个，共 4 个", "m2"},
        MovedMatch{"ScriptRemovesOneAbove", "Return Return",
                   "document.getElementById('m2').remove()", nullptr, "shift+Return",
                   "第 1 个，共 2 个", "m1"},
        MovedMatch{"ClickFurtherDown", "", nullptr, "m2", "F3", "第 3 个，共 3 个", "m3"},
        MovedMatch{"ClickAboveGoingBack", "Return Return", nullptr, "m1", "shift+F3",
                   "第 1 个，共 3 个", "m1"}),
    [](const ::testing::TestParamInfo<MovedMatch>& info) { return info.param.name; });

TEST_F(ReaderTest, NoMatchSaysSo)
{
    focusPage();
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().field().has_focus(); }));
    xdotool("type --delay 30 zqx");
    // With no match, the label shows its no-match text instead of a position.
    EXPECT_TRUE(countShows("无匹配结果"));
}

TEST_F(ReaderTest, KeysTypedInTheBarNeverReachThePageAndEscapeGivesTheKeyboardBack)
{
    focusPage();
    // With the page's own field focused, any key that leaked past the bar would land in the
    // field's value.
    evaluate("document.getElementById('field').focus()");
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().field().has_focus(); }));
    xdotool("type --delay 30 apple");
    // Return and BackSpace are checked as well as letters. After BackSpace the text is "appl",
    // which still counts 1 of 3.
    xdotool("key Return BackSpace");
    ASSERT_TRUE(countShows("第 1 个，共 3 个"));
    EXPECT_EQ(evaluate("document.getElementById('field').value"), "");
    // Not even the shortcut itself: the page saw no key but the modifier held for it.
    EXPECT_EQ(evaluate("keysSeen.join(',')"), "");

    xdotool("key Escape");
    ASSERT_TRUE(test::waitUntil([this] { return !bar().isOpen(); }));
    EXPECT_TRUE(test::waitUntil([this] { return gtk_widget_has_focus(GTK_WIDGET(view())); }));
    // The page has the keyboard again, from the first key on: the view would let that one go
    // by in exchange for the Ctrl that the bar took.
    xdotool("type --delay 30 ok");
    // Exactly "o,k" shows that the first key after Escape reaches the page and is not swallowed.
    EXPECT_TRUE(test::waitUntil([this] { return evaluate("keysSeen.join(',')") == "o,k"; }))
        << evaluate("keysSeen.join(',')");
}

TEST_F(ReaderTest, TheCloseButtonEndsTheSearchAndControlFBringsTheTextBack)
{
    focusPage();
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().field().has_focus(); }));
    xdotool("type --delay 30 apple");
    ASSERT_TRUE(countShows("第 1 个，共 3 个"));
    Gtk::Button* close = nullptr;
    // The close button is found among the bar's direct children by its accessible name. If several
    // children match, the last one wins.
    for (Gtk::Widget* child : bar().get_children()) {
        if (auto* button = dynamic_cast<Gtk::Button*>(child);
            button != nullptr && button->get_accessible()->get_name() == "关闭查找栏")
            close = button;
    }
    ASSERT_NE(close, nullptr);
    // clicked() emits the signal directly, without the pointer.
    close->clicked();
    // Closing takes effect at once, so no wait is needed here, unlike for the focus that follows.
    EXPECT_FALSE(bar().isOpen());
    EXPECT_TRUE(test::waitUntil([this] { return gtk_widget_has_focus(GTK_WIDGET(view())); }));
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([this] { return bar().isOpen(); }));
    // Reopening keeps the last text and counts its matches again.
    EXPECT_EQ(bar().field().get_text(), "apple");
    EXPECT_TRUE(countShows("第 1 个，共 3 个"));
}

// The page's own window gets the same bar from the same key.
TEST_F(ReaderTest, ControlFInAPageWindowOpensItsOwnBar)
{
    // The trailing string gives evaluate a string result. The new page window is found by count
    // and then among the toplevels.
    evaluate("window.open('/form/popup.asp', '_blank'); 'opened'");
    ASSERT_TRUE(test::waitUntil([] { return PageWindow::count() == 1; }));
    PageWindow* window = nullptr;
    for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
        if (auto* page = dynamic_cast<PageWindow*>(top))
            window = page;
    }
    ASSERT_NE(window, nullptr);
    // The window is waited on until it is mapped and its view has finished loading. Only then do
    // focus and keys go to it.
    ASSERT_TRUE(test::waitUntil([&] {
        return window->get_mapped() && !webkit_web_view_is_loading(window->view()) &&
               test::evaluate(window->view(), "document.readyState") == "complete";
    }));
    window->get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(test::waitUntil([&] { return window->has_toplevel_focus(); }));
    gtk_widget_grab_focus(GTK_WIDGET(window->view()));
    xdotool("key ctrl+f");
    ASSERT_TRUE(test::waitUntil([&] { return window->findBar().isOpen(); }));
    xdotool("type --delay 30 APPLE");
    EXPECT_TRUE(
        test::waitUntil([&] { return window->findBar().countText() == "第 1 个，共 3 个"; }));
    // Each window has its own bar, so the information window's bar stays closed.
    EXPECT_FALSE(bar().isOpen());
    EXPECT_EQ(test::evaluate(window->view(), "keysSeen.join(',')"), "");
    // Closing every page window lets later tests start with PageWindow::count() at 0.
    PageWindow::closeAll();
}

// The popup menu that a right click on an element of the page opens: its items' labels,
// "-" for a separator, a "!" before a greyed-out one.
class ContextMenuTest : public ReaderTest {
protected:
    // Returns null if no menu appears before waitUntil gives up. Callers assert that it is not
    // null.
    GtkMenu* rightClick(const std::string& id)
    {
        click(id, 3);
        GtkMenu* menu = nullptr;
        test::waitUntil([&] {
            menu = openMenu();
            return menu != nullptr;
        });
        return menu;
    }

    // A GTK menu shows inside a mapped popup-type toplevel whose child is the menu. The first such
    // toplevel found is taken.
    static GtkMenu* openMenu()
    {
        for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
            if (!top->get_mapped() || top->get_window_type() != Gtk::WINDOW_POPUP)
                continue;
            if (auto* menu = dynamic_cast<Gtk::Menu*>(top->get_child()))
                return menu->gobj();
        }
        return nullptr;
    }

    // Hidden items are skipped. An item without a label is listed as "?", so an unexpected item
    // still shows up in the comparison.
    static std::vector<std::string> items(GtkMenu* menu)
    {
        std::vector<std::string> labels;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* child = children; child != nullptr; child = child->next) {
            GtkWidget* item = GTK_WIDGET(child->data);
            if (!gtk_widget_get_visible(item))
                continue;
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                labels.push_back("-");
                continue;
            }
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
            labels.push_back(std::string(gtk_widget_is_sensitive(item) ? "" : "!") +
                             (label != nullptr ? label : "?"));
        }
        g_list_free(children);
        return labels;
    }

    // Every item whose label matches is activated. The TRUE argument also deactivates the menu,
    // which closes it.
    static void choose(GtkMenu* menu, const std::string& label)
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* child = children; child != nullptr; child = child->next) {
            GtkWidget* item = GTK_WIDGET(child->data);
            const char* text = GTK_IS_MENU_ITEM(item) && !GTK_IS_SEPARATOR_MENU_ITEM(item)
                                   ? gtk_menu_item_get_label(GTK_MENU_ITEM(item))
                                   : nullptr;
            if (text != nullptr && label == text)
                gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
        }
        g_list_free(children);
    }

    // The wait keeps the next right click from finding this menu still mapped.
    static void dismiss(GtkMenu* menu)
    {
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        test::waitUntil([] { return openMenu() == nullptr; });
    }
};

struct MenuRow {
    const char* name;
    const char* element;
    const char* setup;  // a script run first
    std::vector<std::string> items;
};

class ContextMenuItems : public ContextMenuTest, public testing::WithParamInterface<MenuRow> {};

TEST_P(ContextMenuItems, OfferWhatAReaderNeedsAndNothingElse)
{
    const MenuRow& row = GetParam();
    focusPage();
    // Each row's setup clears the selection or the field first, so the greyed state of Copy, Cut
    // and Paste comes only from the row.
    evaluate(row.setup);
    GtkMenu* menu = rightClick(row.element);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(items(menu), row.items);
    dismiss(menu);
}

// Every menu ends with these three: a separator, Print and Find.
const std::vector<std::string> kTail = {"-", "打印…", "查找…"};

// head is taken by value, so the list the caller passes in is left unchanged.
std::vector<std::string> with(std::vector<std::string> head, std::vector<std::string> tail = kTail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Copy is greyed out unless there is a selection. A link to another site greys out only "save link
// as", while a local file link also greys out "open in browser". An empty field greys out Cut and
// Copy but keeps Paste.
INSTANTIATE_TEST_SUITE_P(
    Reader, ContextMenuItems,
    testing::Values(
        MenuRow{"text", "m2", "getSelection().removeAllRanges()",
                with({"!后退", "!前进", "刷新", "-", "!复制", "全选"})},
        MenuRow{"selection", "m2",
                "getSelection().selectAllChildren(document.getElementById('m2'))",
                with({"!后退", "!前进", "刷新", "-", "复制", "全选"})},
        MenuRow{"ownLink", "own", "getSelection().removeAllRanges()",
                with({"!后退", "!前进", "刷新", "-", "!复制", "全选", "-", "复制链接地址",
                      "在浏览器中打开链接", "链接另存为…"})},
        MenuRow{"otherLink", "other", "getSelection().removeAllRanges()",
                with({"!后退", "!前进", "刷新", "-", "!复制", "全选", "-", "复制链接地址",
                      "在浏览器中打开链接", "!链接另存为…"})},
        MenuRow{"localLink", "local", "getSelection().removeAllRanges()",
                with({"!后退", "!前进", "刷新", "-", "!复制", "全选", "-", "复制链接地址",
                      "!在浏览器中打开链接", "!链接另存为…"})},
        MenuRow{"picture", "pic", "getSelection().removeAllRanges()",
                with({"!后退", "!前进", "刷新", "-", "!复制", "全选", "-", "图片另存为…"})},
        MenuRow{"field", "field", "document.getElementById('field').value = ''",
                with({"!后退", "!前进", "刷新", "-", "!剪切", "!复制", "粘贴", "全选"})}),
    [](const testing::TestParamInfo<MenuRow>& info) { return std::string(info.param.name); });

TEST_F(ContextMenuTest, CopyLinkAddressAndFindDoWhatTheySay)
{
    focusPage();
    GtkMenu* menu = rightClick("own");
    ASSERT_NE(menu, nullptr);
    auto clipboard = Gtk::Clipboard::get();
    // Setting a known text first means the wait below can only pass once the item has written to
    // the clipboard.
    clipboard->set_text("before");
    choose(menu, "复制链接地址");
    EXPECT_TRUE(test::waitUntil(
        [&] { return clipboard->wait_for_text() == service.baseUrl("form/article.asp"); }));
    // The chosen item closes the menu. Waiting for that keeps the next right click from finding
    // the old one.
    test::waitUntil([] { return openMenu() == nullptr; });

    menu = rightClick("m1");
    ASSERT_NE(menu, nullptr);
    choose(menu, "查找…");
    EXPECT_TRUE(test::waitUntil([this] { return bar().isOpen() && bar().field().has_focus(); }));
}

// The print dialog, answered in the process from inside its own loop: the toolkit's printer
// for files, a path, then the answer.
class PrintTest : public ReaderTest {
protected:
    // Records what the first sight of the dialog showed, and whether a response was sent.
    struct Seen {
        bool shown = false;
        bool modal = false;
        GtkWindow* owner = nullptr;
        bool answered = false;
    };

    // Answers the next print dialog that shows; what it saw of the dialog goes into seen.
    void answerWith(const std::string& path, int response)
    {
        // The dialog runs its own loop, so the test cannot act while it is up. A timer polls every
        // 50 ms from inside that loop instead. Returning true keeps it polling until a dialog
        // exists and shows the file printer.
        m_answer = Glib::signal_timeout().connect(
            [this, path, response] {
                GtkPrintUnixDialog* dialog = openDialog();
                if (dialog == nullptr)
                    return true;
                // The settings are applied only the first time the dialog is seen. Later ticks
                // only wait for the printer selection to match.
                if (!m_seen.shown) {
                    m_seen.shown = true;
                    m_seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
                    m_seen.owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
                    GtkPrintSettings* settings = gtk_print_settings_new();
                    gtk_print_settings_set_printer(settings, fileprinter());
                    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
                    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
                    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                    g_free(uri);
                    gtk_print_unix_dialog_set_settings(dialog, settings);
                    g_object_unref(settings);
                }
                GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
                // The response is sent only once the dialog has actually selected the file
                // printer. Until then the timer keeps polling.
                if (printer == nullptr ||
                    g_strcmp0(gtk_printer_get_name(printer), fileprinter()) != 0)
                    return true;
                m_seen.answered = true;
                gtk_dialog_response(GTK_DIALOG(dialog), response);
                // Returning false stops the timer after its single answer.
                return false;
            },
            50);
    }

    void TearDown() override
    {
        // The timer captures this, so it is disconnected before the fixture goes away, whether or
        // not it ever fired.
        m_answer.disconnect();
        ReaderTest::TearDown();
    }

    // Looking the name up in GTK's own translation domain yields the file printer's name as the
    // toolkit shows it in the current locale.
    static const char* fileprinter() { return g_dgettext("gtk30", "Print to File"); }

    static GtkPrintUnixDialog* openDialog()
    {
        for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
            if (top->get_mapped() && GTK_IS_PRINT_UNIX_DIALOG(top->gobj()))
                return GTK_PRINT_UNIX_DIALOG(top->gobj());
        }
        return nullptr;
    }

    // Returns an empty string if there is no file, and "<no pdftotext>" if the program could not
    // be started. The path is passed inside single quotes.
    static std::string pdfText(const std::string& path)
    {
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            return {};
        gchar* out = nullptr;
        gint status = 0;
        const std::string command = "pdftotext -enc UTF-8 '" + path + "' -";
        if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr))
            return "<no pdftotext>";
        std::string text = out != nullptr ? out : "";
        g_free(out);
        return text;
    }

    Seen m_seen;
    sigc::connection m_answer;
};

TEST_F(PrintTest, ControlPOpensTheDialogOverTheWindowAndPrintingToAFileGivesAPdfOfThePage)
{
    focusPage();
    const std::string pdf = folder.file("page.pdf");
    answerWith(pdf, GTK_RESPONSE_OK);
    xdotool("key ctrl+p");
    // Modality and owner are recorded from the dialog's first showing.
    ASSERT_TRUE(test::waitUntil([&] { return m_seen.answered; }));
    EXPECT_TRUE(m_seen.modal);
    EXPECT_EQ(m_seen.owner, GTK_WINDOW(form2->gobj()));
    // The PDF appears some time after the answer, so its text is polled for.
    EXPECT_TRUE(test::waitUntil([&] { return pdfText(pdf).find("APPLE 三") != std::string::npos; }))
        << pdfText(pdf);
    EXPECT_NE(pdfText(pdf).find("苹果"), std::string::npos);
    // The page saw nothing of the shortcut.
    EXPECT_EQ(evaluate("keysSeen.join(',')"), "");
}

TEST_F(PrintTest, PreviewHandsAPdfOfThePageToTheDesktopsPreviewCommand)
{
    const std::string copy = folder.file("preview.pdf");
    const std::string settings = folder.file("preview.settings");
    GtkSettings* toolkit = gtk_settings_get_default();
    gchar* before = nullptr;
    g_object_get(toolkit, "gtk-print-preview-command", &before, nullptr);
    // The toolkit replaces %f with the PDF and %s with the settings file. sh -c receives them as
    // $0 and $1 and copies both into the test folder.
    const std::string command = "sh -c 'cp \"$0\" " + copy + "; cp \"$1\" " + settings + "' %f %s";
    g_object_set(toolkit, "gtk-print-preview-command", command.c_str(), nullptr);

    focusPage();
    // The APPLY response asks for a preview, so the output path chosen in the dialog must stay
    // unwritten.
    answerWith(folder.file("not-this.pdf"), GTK_RESPONSE_APPLY);
    xdotool("key ctrl+p");
    EXPECT_TRUE(
        test::waitUntil([&] { return pdfText(copy).find("APPLE 三") != std::string::npos; }));
    EXPECT_TRUE(test::waitUntil([&] { return g_file_test(settings.c_str(), G_FILE_TEST_EXISTS); }));
    EXPECT_FALSE(g_file_test(folder.file("not-this.pdf").c_str(), G_FILE_TEST_EXISTS));
    // The toolkit's original preview command is restored, and the string g_object_get returned is
    // freed.
    g_object_set(toolkit, "gtk-print-preview-command", before, nullptr);
    g_free(before);
}

TEST_F(PrintTest, CancelPrintsNothing)
{
    focusPage();
    const std::string pdf = folder.file("cancelled.pdf");
    answerWith(pdf, GTK_RESPONSE_CANCEL);
    xdotool("key ctrl+p");
    // The test waits both for the answer and for the dialog to close.
    ASSERT_TRUE(test::waitUntil([&] { return m_seen.answered && openDialog() == nullptr; }));
    // Pending events are run so that any writing would already have happened before the file is
    // checked.
    test::pump();
    EXPECT_FALSE(g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
}  // namespace quendrix
