// Finding, checking and decoding the skin's picture files.
#include "controls/Skin.h"

#include <gdkmm/pixbufloader.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <cstdint>
#include <string_view>

#include "controls/PlainPng.h"
#include "settings/Locations.h"

namespace quendrix {

namespace {

// The loader reads a PNG piece by piece and takes a file that stops early for one whose rest
// has yet to come: it hands out the picture with the missing rows blank. A whole file has its
// chunks up to IEND.
bool isCutPng(std::string_view bytes)
{
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.starts_with(signature))
        return false;  // not a PNG at all, which the loader refuses itself
    std::size_t at = signature.size();
    while (bytes.size() - at >= 12) {
        const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[at + i])); };
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (length > bytes.size() - at - 12)
            return true;
        if (bytes.substr(at + 4, 4) == "IEND")
            return false;
        at += 12 + std::size_t(length);
    }
    return true;
}

GQuark scaleQuark()
{
    static const GQuark quark = g_quark_from_static_string("quendrix-skin-scale");
    return quark;
}

}  // namespace

std::string skinPath(const std::string& name, const std::string& skinFolder)
{
    if (Glib::file_test("skin", Glib::FILE_TEST_IS_DIR))
        return Glib::build_filename("skin", name);
    return Glib::build_filename(skinFolder, name);
}

Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name)
{
    const std::string path = skinPath(name, currentLocations().skinFolder);
    bool tooLarge = false;
    try {
        const std::string bytes = Glib::file_get_contents(path);
        if (isCutPng(bytes))
            throw SkinError("图片 " + path + " 不完整");
        if (auto picture = decodePlainPng(bytes, kMaxSkinSide))
            return picture;
        auto loader = Gdk::PixbufLoader::create("png");
        loader->signal_size_prepared().connect([&](int width, int height) {
            if (width > kMaxSkinSide || height > kMaxSkinSide) {
                tooLarge = true;
                loader->set_size(0, 0);  // the reader stops before it takes the pixels' memory
            }
        });
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        auto picture = loader->get_pixbuf();
        if (!picture)
            throw SkinError("无法读取图片 " + path);
        return picture;
    } catch (const Glib::Error& e) {
        if (tooLarge)
            throw SkinError("图片 " + path + " 大于 " + std::to_string(kMaxSkinSide) + " 像素");
        throw SkinError("无法读取图片 " + path + ": " + e.what());
    }
}

Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name, int scale)
{
    if (scale < 2 ||
        !Glib::file_test(skinPath(name, currentLocations().skinFolder), Glib::FILE_TEST_EXISTS))
        return loadSkin(name);
    try {
        auto picture = loadSkin(Glib::build_filename("@2", name));
        g_object_set_qdata(G_OBJECT(picture->gobj()), scaleQuark(), GINT_TO_POINTER(2));
        return picture;
    } catch (const SkinError&) {
        // A missing or broken picture of the second set costs sharpness only.
        return loadSkin(name);
    }
}

int skinScale(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    if (!picture)
        return 1;
    const int scale = GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(picture->gobj()), scaleQuark()));
    return scale > 1 ? scale : 1;
}

}  // namespace quendrix
