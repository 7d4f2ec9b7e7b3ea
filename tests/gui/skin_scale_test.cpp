// The skin at scale 2: which file a window at each scale reads, and how a picture of the
// scale-2 set lies on the pixels of a scale-2 window, compared pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "UiTestSupport.h"
#include "controls/Image.h"
#include "controls/Skin.h"

namespace quendrix {
namespace {

using test::Rgba;

constexpr Rgba kOne = 0x3060A0FF;
constexpr Rgba kTwo = 0xA06030FF;

// Every device pixel of its own colour: (x + y) even or odd.
Glib::RefPtr<Gdk::Pixbuf> checkerPicture(int width, int height)
{
    auto picture = test::solidPicture(width, height, kOne);
    for (int y = 0; y < height; ++y)
        for (int x = (y + 1) % 2; x < width; x += 2)
            test::solidPicture(1, 1, kTwo)->copy_area(0, 0, 1, 1, picture, x, y);
    return picture;
}

// What the control draws on a surface of this device scale, in device pixels.
Glib::RefPtr<Gdk::Pixbuf> drawnAtScale(Gtk::Widget& widget, int scale)
{
    const int width = widget.get_allocated_width() * scale;
    const int height = widget.get_allocated_height() * scale;
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
    {
        auto cr = Cairo::Context::create(surface);
        gtk_widget_draw(widget.gobj(), cr->cobj());
    }
    surface->flush();
    return Gdk::Pixbuf::create(surface, 0, 0, width, height);
}

class SkinScale : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder.file("skin/@2")); }

    void write(const std::string& name, const Glib::RefPtr<Gdk::Pixbuf>& picture)
    {
        picture->save(folder.file("skin/" + name), "png");
    }

    test::TempFolder folder;
    test::CurrentDirectory cwd{folder.path()};
};

TEST_F(SkinScale, AWindowAtScaleTwoOrMoreReadsTheSecondSetWhereItHasAWholePicture)
{
    struct Row {
        const char* name;
        bool second;       // skin/@2/<name> is there
        bool secondWhole;  // and is a picture
        bool first;        // skin/<name> is there
        int scale;         // of the window
        int width;         // of the picture read; 0: refused
        int pictureScale;
    };
    const Row rows[] = {
        {"scale 1 reads the file itself", true, true, true, 1, 40, 1},
        {"scale 2 reads the second set", true, true, true, 2, 80, 2},
        {"scale 3 reads the second set", true, true, true, 3, 80, 2},
        {"a missing second picture falls back", false, false, true, 2, 40, 1},
        {"a broken second picture falls back", true, false, true, 2, 40, 1},
        {"the file itself is required at scale 2 too", true, true, false, 2, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(folder.file("skin/a.png"));
        std::filesystem::remove(folder.file("skin/@2/a.png"));
        if (row.first)
            write("a.png", test::solidPicture(40, 30, kOne));
        if (row.second && row.secondWhole)
            write("@2/a.png", test::solidPicture(80, 60, kTwo));
        else if (row.second)
            std::ofstream(folder.file("skin/@2/a.png")) << "not a picture";
        if (row.width == 0) {
            EXPECT_THROW(loadSkin("a.png", row.scale), SkinError);
            continue;
        }
        const auto picture = loadSkin("a.png", row.scale);
        EXPECT_EQ(picture->get_width(), row.width);
        EXPECT_EQ(skinScale(picture), row.pictureScale);
        EXPECT_EQ(test::pixelAt(picture, 0, 0), row.pictureScale == 2 ? kTwo : kOne);
    }
}

TEST_F(SkinScale, APictureLiesOnTheDevicePixelsOfItsScale)
{
    write("a.png", checkerPicture(40, 30));
    write("@2/a.png", checkerPicture(80, 60));
    Gtk::Window window;
    Gtk::Fixed fixed;
    TImage image;
    window.add(fixed);
    fixed.put(image, 0, 0);
    image.set_size_request(40, 30);
    window.show_all();
    ASSERT_TRUE(test::waitUntil([&] { return image.get_mapped(); }));

    // One picture pixel to one device pixel, at either scale: not one of them blurred.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        image.setPicture(loadSkin("a.png", scale));
        const auto drawn = drawnAtScale(image, scale);
        ASSERT_EQ(drawn->get_width(), 40 * scale);
        int wrong = 0;
        for (int y = 0; y < drawn->get_height(); ++y)
            for (int x = 0; x < drawn->get_width(); ++x)
                wrong += test::pixelAt(drawn, x, y) != ((x + y) % 2 == 1 ? kTwo : kOne);
        EXPECT_EQ(wrong, 0);
    }
    // Only the part being redrawn is painted, in the picture's own pixels.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 80, 60);
    cairo_surface_set_device_scale(surface->cobj(), 2, 2);
    {
        auto cr = Cairo::Context::create(surface);
        cr->rectangle(10, 10, 5, 5);
        cr->clip();
        gtk_widget_draw(image.gobj(), cr->cobj());
    }
    surface->flush();
    const auto part = Gdk::Pixbuf::create(surface, 0, 0, 80, 60);
    EXPECT_EQ(test::pixelAt(part, 21, 20), kTwo);
    EXPECT_EQ(test::pixelAt(part, 20, 20), kOne);
    EXPECT_EQ(test::pixelAt(part, 31, 30) & 0xFF, 0u);
}

}  // namespace
}  // namespace quendrix
