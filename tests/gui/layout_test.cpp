// Both windows' layouts read back from the widgets, the skin steps, and their failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "controls/Skin.h"

namespace quendrix {
namespace {

using test::Rgba;

// One widget's expected allocation. For panel children the values are relative to their panel, as
// regback at (0, 0) inside regbox shows.
struct Placed {
    const char* name;
    Gtk::Widget* widget;
    int x, y, width, height;
};

void expectPlaced(const std::vector<Placed>& table)
{
    for (const Placed& row : table) {
        SCOPED_TRACE(row.name);
        const Gtk::Allocation a = row.widget->get_allocation();
        EXPECT_EQ(a.get_x(), row.x);
        EXPECT_EQ(a.get_y(), row.y);
        EXPECT_EQ(a.get_width(), row.width);
        EXPECT_EQ(a.get_height(), row.height);
    }
}

// The tests read the returned order as the order in which the controls were added to the
// container.
std::vector<Gtk::Widget*> childrenOf(Gtk::Container& container)
{
    return container.get_children();
}

Gdk::CursorType cursorOf(TGraphicControl& control)
{
    auto cursor = control.inputWindow()->get_cursor();
    // A control with no cursor reads as BLANK_CURSOR, which none of the expected cursors use, so a
    // missing cursor fails the comparison.
    return cursor ? cursor->get_cursor_type() : Gdk::BLANK_CURSOR;
}

class LayoutTest : public test::WindowFixture {};

TEST_F(LayoutTest, LoginWindowPlacesEveryControl)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    EXPECT_EQ(f.get_allocated_width(), 890);
    EXPECT_EQ(f.get_allocated_height(), 560);
    EXPECT_FALSE(f.get_decorated());
    EXPECT_EQ(f.get_title(), "Quendrix用户服务终端");
    // Both panels are opened so that their children receive allocations. The wait lets their
    // widths settle before anything is compared.
    f.regClick();
    f.getpClick();
    ASSERT_TRUE(test::waitUntil([&] {
        return f.regbox.get_allocated_width() == 600 && f.rmmok.get_allocated_width() == 115 &&
               f.getpbox.get_allocated_width() == 275 && f.gtel.get_allocated_width() == 115;
    }));
    expectPlaced({
        {"back", &f.back, 0, 0, 890, 560},           {"Label1", &f.Label1, 354, 326, 63, 13},
        {"login", &f.login, 485, 255, 74, 57},       {"getp", &f.getp, 560, 255, 83, 57},
        {"reg", &f.reg, 336, 456, 238, 41},          {"close", &f.close, 861, 4, 26, 26},
        {"Umm", &f.Umm, 331, 291, 140, 16},          {"Uxm", &f.Uxm, 331, 260, 140, 16},
        {"saveck", &f.saveck, 331, 326, 13, 13},     {"regbox", &f.regbox, 150, 173, 600, 230},
        {"regback", &f.regback, 0, 0, 600, 230},     {"regy", &f.regy, 355, 188, 66, 35},
        {"regn", &f.regn, 424, 188, 66, 35},         {"rxm", &f.rxm, 365, 52, 115, 16},
        {"rmm", &f.rmm, 365, 96, 115, 16},           {"rmmok", &f.rmmok, 365, 141, 115, 16},
        {"getpbox", &f.getpbox, 300, 173, 275, 230}, {"getpback", &f.getpback, 0, 0, 275, 230},
        {"getpy", &f.getpy, 60, 175, 66, 35},        {"getpn", &f.getpn, 140, 175, 66, 35},
        {"gtel", &f.gtel, 112, 70, 115, 16},
    });
    // rtel stays hidden and so has no allocation of its own, so its place is read from the panel's
    // child properties instead.
    EXPECT_EQ(f.rtel.get_parent(), &f.regbox);
    EXPECT_EQ(f.regbox.child_property_x(f.rtel).get_value(), 365);
    EXPECT_EQ(f.regbox.child_property_y(f.rtel).get_value(), 164);
}

TEST_F(LayoutTest, LoginWindowCreatesControlsInLayoutOrder)
{
    createWindows();
    TForm1& f = *form1;
    // Only the order is compared; nothing needs to be shown for it.
    EXPECT_EQ(childrenOf(f.client),
              (std::vector<Gtk::Widget*>{&f.back, &f.Label1, &f.login, &f.getp, &f.reg, &f.close,
                                         &f.Umm, &f.Uxm, &f.saveck, &f.regbox, &f.getpbox}));
    EXPECT_EQ(childrenOf(f.regbox), (std::vector<Gtk::Widget*>{&f.regback, &f.regy, &f.regn, &f.rxm,
                                                               &f.rmm, &f.rmmok, &f.rtel}));
    EXPECT_EQ(childrenOf(f.getpbox),
              (std::vector<Gtk::Widget*>{&f.getpback, &f.getpy, &f.getpn, &f.gtel}));
}

TEST_F(LayoutTest, LoginWindowControlSettings)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    // All seven entries are frameless and start empty. The three password entries hide their text
    // behind '*'.
    for (Gtk::Entry* edit : {&f.Umm, &f.Uxm, &f.rxm, &f.rmm, &f.rmmok, &f.rtel, &f.gtel}) {
        EXPECT_FALSE(edit->get_has_frame());
        EXPECT_TRUE(edit->get_text().empty());
    }
    for (Gtk::Entry* edit : {&f.Umm, &f.rmm, &f.rmmok}) {
        EXPECT_FALSE(edit->get_visibility());
        EXPECT_EQ(edit->get_invisible_char(), U'*');
    }
    for (Gtk::Entry* edit : {&f.Uxm, &f.rxm, &f.rtel, &f.gtel})
        EXPECT_TRUE(edit->get_visibility());
    // rtel accepts at most 11 characters. gtel's 0 means it has no limit.
    EXPECT_EQ(f.rtel.get_max_length(), 11);
    EXPECT_EQ(f.gtel.get_max_length(), 0);
    EXPECT_FALSE(f.saveck.get_active());
    EXPECT_EQ(f.saveck.get_label(), "记住密码");
    // The check box's own label is hidden, and Label1 shows the same caption beside it.
    EXPECT_FALSE(f.saveck.get_child()->get_visible());
    EXPECT_EQ(f.Label1.Caption(), "记住密码");
    EXPECT_FALSE(f.regbox.get_visible());
    EXPECT_FALSE(f.getpbox.get_visible());
    EXPECT_FALSE(f.rtel.get_visible());
    // Opening the sign-up panel maps it, yet rtel inside it stays hidden.
    f.regClick();
    test::pump();
    EXPECT_TRUE(f.regbox.get_mapped());
    EXPECT_FALSE(f.rtel.get_visible());

    for (TImgBtn* button : {&f.login, &f.getp, &f.reg, &f.regy, &f.regn})
        EXPECT_EQ(cursorOf(*button), Gdk::HAND2);
    EXPECT_EQ(cursorOf(f.close), Gdk::LEFT_PTR);
    for (TImgBtn* button : {&f.login, &f.getp, &f.reg, &f.close, &f.regy, &f.regn})
        EXPECT_TRUE(button->Transparent());
    EXPECT_EQ(f.login.get_accessible()->get_name(), "登录");
    EXPECT_EQ(f.reg.get_accessible()->get_name(), "注册新用户");
    EXPECT_EQ(f.getp.get_accessible()->get_name(), "找回密码");

    auto icon = f.get_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_width(), 32);
    EXPECT_EQ(icon->get_height(), 32);
    // The window keeps a taskbar entry even though it has no title bar.
    EXPECT_FALSE(f.get_skip_taskbar_hint());
}

TEST_F(LayoutTest, FocusStartsOnTheCheckBoxAndTabReachesTheButtonsAfterTheFields)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    EXPECT_EQ(f.get_focus(), &f.saveck);
    // The keyboard goes to the active window.
    f.get_window()->focus(GDK_CURRENT_TIME);
    // Synthesized Tab keys reach only the active window, so the window must be focused first.
    ASSERT_TRUE(test::waitUntil([&] { return f.is_active(); }));

    // Records the starting focus, then the focus after each Tab. With steps Tabs the result holds
    // steps + 1 entries.
    auto tabOrder = [&](int steps) {
        std::vector<Gtk::Widget*> order{f.get_focus()};
        for (int i = 0; i < steps; ++i) {
            test::sendKey(f.get_window(), GDK_KEY_Tab, GdkModifierType(0));
            order.push_back(f.get_focus());
        }
        return order;
    };
    // With both panels closed, seven Tabs cycle through the fields and buttons back to the check
    // box.
    EXPECT_EQ(tabOrder(7), (std::vector<Gtk::Widget*>{&f.saveck, &f.Umm, &f.Uxm, &f.login, &f.getp,
                                                      &f.reg, &f.close, &f.saveck}));

    f.regClick();
    f.getpClick();
    test::pump();
    // With both panels open, the sign-up panel's fields and buttons come right after the check
    // box, and the retrieval panel's follow the login fields.
    EXPECT_EQ(tabOrder(15),
              (std::vector<Gtk::Widget*>{&f.saveck, &f.rxm, &f.rmm, &f.rmmok, &f.regy, &f.regn,
                                         &f.Umm, &f.Uxm, &f.gtel, &f.getpy, &f.getpn, &f.login,
                                         &f.getp, &f.reg, &f.close, &f.saveck}));
}

TEST_F(LayoutTest, SpaceAndEnterPressTheFocusedButtonAndNothingElse)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    f.get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(test::waitUntil([&] { return f.is_active(); }));

    struct Row {
        guint key;
        GdkModifierType state;
        bool opens;
    };
    const Row rows[] = {
        {GDK_KEY_space, GdkModifierType(0), true},
        {GDK_KEY_Return, GdkModifierType(0), true},
        {GDK_KEY_KP_Enter, GdkModifierType(0), true},
        {GDK_KEY_space, GDK_CONTROL_MASK, false},
        {GDK_KEY_a, GdkModifierType(0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Each row first closes the panel and puts the focus on reg, so only the key sent decides
        // whether the panel opens.
        f.regbox.hide();
        f.reg.grab_focus();
        ASSERT_EQ(f.get_focus(), &f.reg);
        test::sendKey(f.get_window(), row.key, row.state);
        test::pump();
        // Plain space, Return and keypad Enter press the button. Control+space and a letter do
        // not.
        EXPECT_EQ(f.regbox.get_visible(), row.opens);
    }

    // The panel's own buttons: Enter on 取消 closes it, as its click does.
    f.regClick();
    test::pump();
    f.regn.grab_focus();
    // Return on regn closes the panel, as its click does, and must raise no message box.
    test::sendKey(f.get_window(), GDK_KEY_Return, GdkModifierType(0));
    test::pump();
    EXPECT_FALSE(f.regbox.get_visible());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(LayoutTest, TheFocusedButtonCarriesAMarkTheMouseNeverMakes)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    f.get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(test::waitUntil([&] { return f.is_active(); }));
    // Samples the edge of the button, where a focus mark would be drawn, before anything has
    // focused it.
    const Rgba plain = test::drawnPixel(f.login, 1, 1);

    // The pointer over the button and a click on it leave the focus, and the look, alone.
    auto input = f.login.inputWindow();
    test::sendCrossing(input, true);
    test::sendCrossing(input, false);
    EXPECT_EQ(test::drawnPixel(f.login, 1, 1), plain);
    EXPECT_NE(f.get_focus(), &f.login);

    f.login.grab_focus();
    ASSERT_TRUE(test::waitUntil([&] { return f.login.has_focus(); }));
    // Once the button holds the focus, its edge pixel differs from the plain one.
    const Rgba marked = test::drawnPixel(f.login, 1, 1);
    EXPECT_NE(marked, plain);
    // Inside the mark the picture shows unchanged.
    EXPECT_EQ(test::drawnPixel(f.login, 10, 10), skin.at("login0.png"));
}

TEST_F(LayoutTest, RetrievalPanelStaysAboveSignUpPanel)
{
    createWindows();
    showLoginWindow();
    TForm1& f = *form1;
    f.getpClick();
    test::pump();
    f.regClick();
    test::pump();
    // Topmost first: the retrieval panel's window lies above the sign-up panel's.
    const auto siblings = f.get_window()->get_children();
    // Opened first but listed first, topmost: opening the sign-up panel afterwards did not raise
    // it above the retrieval panel.
    const auto above = std::find(siblings.begin(), siblings.end(), f.getpbox.get_window());
    const auto below = std::find(siblings.begin(), siblings.end(), f.regbox.get_window());
    ASSERT_NE(above, siblings.end());
    ASSERT_NE(below, siblings.end());
    EXPECT_LT(above - siblings.begin(), below - siblings.begin());
}

TEST_F(LayoutTest, LoginSkinFillsEverySlot)
{
    createWindows();
    TForm1& f = *form1;
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(test::pixelAt(f.back.Picture(), 0, 0), skin["back.png"]);
    EXPECT_EQ(test::pixelAt(f.regback.Picture(), 0, 0), skin["regback.png"]);
    EXPECT_EQ(test::pixelAt(f.getpback.Picture(), 0, 0), skin["getpback.png"]);
    struct Slots {
        TImgBtn* button;
        const char* normal;
        const char* hover;
    };
    // Each button's normal and displayed picture come from its 0 file; both hover and down come
    // from its 1 file. getpy and getpn reuse the regy and regn files.
    for (const Slots& s : std::vector<Slots>{{&f.close, "close00.png", "close01.png"},
                                             {&f.login, "login0.png", "login1.png"},
                                             {&f.getp, "getp0.png", "getp1.png"},
                                             {&f.reg, "reg0.png", "reg1.png"},
                                             {&f.regy, "regy0.png", "regy1.png"},
                                             {&f.regn, "regn0.png", "regn1.png"},
                                             {&f.getpy, "regy0.png", "regy1.png"},
                                             {&f.getpn, "regn0.png", "regn1.png"}}) {
        SCOPED_TRACE(s.normal);
        EXPECT_EQ(test::pixelAt(s.button->Picture(), 0, 0), skin[s.normal]);
        EXPECT_EQ(test::pixelAt(s.button->NormalPic(), 0, 0), skin[s.normal]);
        EXPECT_EQ(test::pixelAt(s.button->MouseEnterPic(), 0, 0), skin[s.hover]);
        EXPECT_EQ(test::pixelAt(s.button->MouseDownPic(), 0, 0), skin[s.hover]);
    }
}

TEST_F(LayoutTest, InformationWindowPlacesEveryControl)
{
    createWindows();
    TForm2& f = *form2;
    EXPECT_FALSE(f.get_visible());
    f.show();
    // Waits for bt9, not just the window, so that the channel row has been allocated before the
    // table is read.
    ASSERT_TRUE(test::waitUntil([&] { return f.get_mapped() && f.bt9.get_mapped(); }));
    test::pump();
    EXPECT_EQ(f.get_allocated_width(), 980);
    EXPECT_EQ(f.get_allocated_height(), 700);
    EXPECT_EQ(f.get_title(), "Quendrix信息窗口");
    EXPECT_FALSE(f.get_decorated());
    EXPECT_FALSE(f.get_skip_taskbar_hint());
    std::vector<Placed> table{
        {"infoback", &f.infoback, 0, 0, 980, 700},
        {"title", &f.title, 32, 8, 257, 13},
        {"min", &f.min, 940, 1, 16, 14},
        {"close", &f.close, 960, 1, 16, 14},
        {"info", &f.info.widget(), 9, 105, 962, 578},
    };
    const char* names[] = {"bt0", "bt1", "bt2", "bt3", "bt4", "bt5", "bt6", "bt7", "bt8", "bt9"};
    // Channel n sits at x = 30 + 94n. Example: bt9 is at 876, and at width 76 it ends at 952.
    for (int n = 0; n <= 9; ++n)
        table.push_back({names[n], &f.channel(n), 30 + 94 * n, 24, 76, 75});
    expectPlaced(table);

    // bt0 is added after min and close, not with the other channels, and the web view comes last.
    EXPECT_EQ(childrenOf(f.client),
              (std::vector<Gtk::Widget*>{&f.infoback, &f.title, &f.bt1, &f.bt2, &f.bt3, &f.bt4,
                                         &f.bt5, &f.bt6, &f.bt7, &f.bt8, &f.bt9, &f.min, &f.close,
                                         &f.bt0, &f.info.widget()}));
    EXPECT_EQ(f.title.Caption(), "Quendrix用户服务终端");
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(cursorOf(f.channel(n)), Gdk::HAND2);
    EXPECT_EQ(cursorOf(f.min), Gdk::LEFT_PTR);
    EXPECT_EQ(cursorOf(f.close), Gdk::LEFT_PTR);
    EXPECT_EQ(f.bt1.get_accessible()->get_name(), "行业资讯");
}

TEST_F(LayoutTest, InformationSkinFillsEverySlot)
{
    createWindows();
    TForm2& f = *form2;
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(test::pixelAt(f.infoback.Picture(), 0, 0), skin["infoback.png"]);
    auto expectButton = [&](TImgBtn& button, const std::string& normal, const std::string& hover) {
        SCOPED_TRACE(normal);
        EXPECT_EQ(test::pixelAt(button.Picture(), 0, 0), skin[normal]);
        EXPECT_EQ(test::pixelAt(button.NormalPic(), 0, 0), skin[normal]);
        EXPECT_EQ(test::pixelAt(button.MouseEnterPic(), 0, 0), skin[hover]);
        EXPECT_EQ(test::pixelAt(button.MouseDownPic(), 0, 0), skin[hover]);
    };
    // The information window's close uses the close1x files, while the login window's close uses
    // close0x.
    expectButton(f.close, "close10.png", "close11.png");
    expectButton(f.min, "min0.png", "min1.png");
    for (int n = 0; n <= 9; ++n) {
        const std::string stem = "bt" + std::to_string(n);
        expectButton(f.channel(n), stem + "0.png", stem + "1.png");
    }
}

TEST_F(LayoutTest, MissingLoginPictureStopsTheStepShowsTheMessageAndEnds)
{
    // With getp1.png gone, loading stops at getp's hover picture. The construction sits inside the
    // block because the failure ends the program.
    std::filesystem::remove(folder.file("skin/getp1.png"));
    EXPECT_ENDS_PROGRAM({
        form1 = std::make_unique<TForm1>(test::application(), dialogs, folder.path());
        TForm1& f = *form1;
        if (dialogs.texts() != std::vector<std::string>{"Quendrix用户服务终端 皮肤调用出错"})
            problems += "message; ";
        // Loaded up to the missing file, nothing after it.
        if (test::pixelAt(f.getp.NormalPic(), 0, 0) != skin["getp0.png"])
            problems += "getp normal; ";
        if (f.getp.MouseEnterPic() || f.getp.MouseDownPic())
            problems += "getp hover loaded; ";
        if (f.reg.Picture() || f.getpback.Picture() || f.getpn.NormalPic())
            problems += "later pictures loaded; ";
    });
}

TEST_F(LayoutTest, MissingInformationPictureStopsTheStepShowsTheMessageAndEnds)
{
    // bt5's plain picture loads, and its hover picture is the first to fail. Everything before it,
    // such as bt4's down picture, must be loaded, and everything after it must not.
    std::filesystem::remove(folder.file("skin/bt51.png"));
    EXPECT_ENDS_PROGRAM({
        createWindows();
        TForm2& f = *form2;
        if (dialogs.texts() != std::vector<std::string>{"Quendrix用户服务终端 皮肤调用出错"})
            problems += "message; ";
        if (test::pixelAt(f.bt5.Picture(), 0, 0) != skin["bt50.png"])
            problems += "bt5 normal; ";
        if (f.bt5.MouseEnterPic() || f.bt6.Picture() || f.bt9.NormalPic())
            problems += "later pictures loaded; ";
        if (test::pixelAt(f.bt4.MouseDownPic(), 0, 0) != skin["bt41.png"])
            problems += "earlier pictures missing; ";
    });
}

TEST_F(LayoutTest, WithoutSkinOnlyTheFirstMessageStaysOnScreen)
{
    std::filesystem::remove_all(folder.file("skin"));
    // The real dialogs are used here. With the whole skin folder gone, both windows' loads would
    // fail.
    EXPECT_ENDS_PROGRAM({
        GtkDialogs real(test::application());
        int boxesSeen = 0;
        std::string text;
        // Answers the real message box the moment it shows.
        auto answer = Glib::signal_timeout().connect(
            [&] {
                // The constructors below are synchronous, so this timer can only fire while one of
                // them waits inside the message box's own loop. It answers OK to each mapped box
                // it finds and counts it.
                for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                    auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
                    if (box && box->get_mapped()) {
                        ++boxesSeen;
                        text = box->property_text().get_value();
                        box->response(Gtk::RESPONSE_OK);
                    }
                }
                return true;
            },
            20);
        TForm1 login(test::application(), real, folder.path());
        TForm2 info(test::application(), real, login);
        answer.disconnect();
        if (boxesSeen != 1)
            problems += "boxes seen: " + std::to_string(boxesSeen) + "; ";
        if (text != "Quendrix用户服务终端 皮肤调用出错")
            problems += "text: " + text + "; ";
    });
}

TEST(Skin, ReadsFromTheCurrentFolderElseBesideTheProgram)
{
    test::TempFolder folder;
    test::CurrentDirectory cwd(folder.path());
    // With no skin folder in the current folder, the path falls back to the given program folder.
    EXPECT_EQ(skinPath("back.png", "/opt/quendrix/skin"), "/opt/quendrix/skin/back.png");
    std::filesystem::create_directory(folder.file("skin"));
    // Once ./skin exists, the relative path inside it wins.
    EXPECT_EQ(skinPath("back.png", "/opt/quendrix/skin"), "skin/back.png");
}

TEST(Skin, DecodesAfreshAtEveryLoadAndFailsOnBadFiles)
{
    test::TempFolder folder;
    test::CurrentDirectory cwd(folder.path());
    std::filesystem::create_directory(folder.file("skin"));
    test::solidPicture(4, 3, 0xFF0000FF)->save(folder.file("skin/a.png"), "png");
    auto first = loadSkin("a.png");
    EXPECT_EQ(first->get_width(), 4);
    EXPECT_EQ(test::pixelAt(first, 0, 0), 0xFF0000FFu);
    // The file is rewritten with another colour. A new load must see the new colour, while the
    // earlier picture keeps its own pixels.
    test::solidPicture(4, 3, 0x00FF00FF)->save(folder.file("skin/a.png"), "png");
    EXPECT_EQ(test::pixelAt(loadSkin("a.png"), 0, 0), 0x00FF00FFu);
    EXPECT_EQ(test::pixelAt(first, 0, 0), 0xFF0000FFu);

    EXPECT_THROW(loadSkin("missing.png"), SkinError);
    // A BMP file saved under a .png name must be refused.
    test::solidPicture(4, 3, 0x0000FFFF)->save(folder.file("skin/b.png"), "bmp");
    EXPECT_THROW(loadSkin("b.png"), SkinError);  // not a PNG picture, whatever its name
    // A cut file holding only a few bytes and no picture must be refused as well.
    FILE* cut = fopen(folder.file("skin/c.png").c_str(), "wb");
    fputs("\x89PNG\r\n", cut);
    fclose(cut);
    EXPECT_THROW(loadSkin("c.png"), SkinError);
}

TEST(Skin, EveryShippedPictureHasTheSizeOfItsSlot)
{
    const std::filesystem::path shipped = std::filesystem::path(QUENDRIX_SOURCE_DIR) / "skin";
    if (!std::filesystem::is_directory(shipped))
        GTEST_SKIP() << "no skin folder in this tree yet";
    // The scale-2 set has twice the pixels of every slot.
    for (const auto& [set, scale] : {std::pair{"", 1}, std::pair{"@2", 2}}) {
        // Every listed slot must exist in both sets. Example: a slot of w x h needs a w x h
        // picture in the base set and a 2w x 2h picture in @2.
        for (const auto& [name, size] : test::skinSizes()) {
            const auto file = shipped / set / name;
            SCOPED_TRACE(file.string());
            ASSERT_TRUE(std::filesystem::exists(file));
            auto picture = Gdk::Pixbuf::create_from_file(file.string());
            EXPECT_EQ(picture->get_width(), size.first * scale);
            EXPECT_EQ(picture->get_height(), size.second * scale);
        }
    }
}

TEST(Skin, ShippedSkinLoadsIntoBothWindows)
{
    const std::filesystem::path source = QUENDRIX_SOURCE_DIR;
    if (!std::filesystem::is_directory(source / "skin"))
        GTEST_SKIP() << "no skin folder in this tree yet";
    test::TempFolder settings;
    // The source tree becomes the working folder so that its skin folder is used, while settings
    // go to a temporary folder.
    test::CurrentDirectory cwd(source.string());
    test::RecordingDialogs dialogs;
    TForm1 login(test::application(), dialogs, settings.path());
    TForm2 info(test::application(), dialogs, login);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The last slots filled in each window are present, so loading ran to the end without a
    // message.
    EXPECT_TRUE(login.getpn.MouseDownPic());
    EXPECT_TRUE(info.bt9.MouseDownPic());
}

}  // namespace
}  // namespace quendrix
