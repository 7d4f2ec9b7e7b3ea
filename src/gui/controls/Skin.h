// The window pictures: PNG files in the folder "skin".
#pragma once

#include <gdkmm/pixbuf.h>

#include <stdexcept>
#include <string>

namespace quendrix {

class SkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the picture of that file name is read from: "skin/<name>" relative to the current
// directory while a folder "skin" is there, else skinFolder: the one beside the program file,
// or the installed one (settings/Locations).
std::string skinPath(const std::string& name, const std::string& skinFolder);

// No skin picture is larger than its window. A larger one is refused before it is decoded: a
// small file can describe a picture of gigabytes.
inline constexpr int kMaxSkinSide = 4096;

// Decodes the picture afresh from its file (no cache: a changed file shows at its next
// load). Only PNG is read, whatever the content; throws SkinError on any failure, and on a
// picture wider or higher than kMaxSkinSide.
Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name);

// The picture of that file name for a window at this scale factor. From 2 on, the picture
// drawn at twice the pixels, "@2/<name>" in the skin folder, where there is a whole one;
// else, and always at 1, the file itself. The file itself is required at every scale: its
// absence fails as loadSkin(name) does, so a skin is whole or not at any scale.
Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name, int scale);

// The pixels per window unit of a picture from loadSkin: 1, or 2 for one of the "@2" set.
int skinScale(const Glib::RefPtr<Gdk::Pixbuf>& picture);

}  // namespace quendrix
