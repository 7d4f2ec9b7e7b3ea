/*
 * Finds and decodes skin pictures: skinPath prefers a skin folder in the current directory, and
 * loadSkin reads the whole file into a PNG loader, turning each GLib failure into SkinError.
 */
#include "ui/controls/Skin.h"

#include <gdkmm/pixbufloader.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include "settings/Settings.h"

namespace quendrix {

std::string skinPath(const std::string& name, const std::string& programFolder)
{
    // Tested on every call, so a change of current directory changes where later pictures come
    // from.
    if (Glib::file_test("skin", Glib::FILE_TEST_IS_DIR))
        return Glib::build_filename("skin", name);
    return Glib::build_filename(programFolder, "skin", name);
}

Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name)
{
    const std::string path = skinPath(name, programFolder());
    try {
        const std::string bytes = Glib::file_get_contents(path);
        auto loader = Gdk::PixbufLoader::create("png");
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        auto picture = loader->get_pixbuf();
        if (!picture)
            throw SkinError("无法读取图片 " + path);
        return picture;
    } catch (const Glib::Error& e) {
        throw SkinError("无法读取图片 " + path + ": " + e.what());
    }
}

}  // namespace quendrix
