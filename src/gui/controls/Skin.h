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
inline constexpr int maxSkinSide = 4096;

// Decodes the picture afresh from its file (no cache: a changed file shows at its next
// load). Only PNG is read, whatever the content; throws SkinError on any failure, and on a
// picture wider or higher than maxSkinSide.
Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name);

}  // namespace quendrix
