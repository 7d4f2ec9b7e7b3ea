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
// directory while a folder "skin" is there, else the folder "skin" in programFolder.
std::string skinPath(const std::string& name, const std::string& programFolder);

// Decodes the picture afresh from its file (no cache: a changed file shows at its next
// load). Only PNG is read, whatever the content; throws SkinError on any failure.
Glib::RefPtr<Gdk::Pixbuf> loadSkin(const std::string& name);

}  // namespace quendrix
