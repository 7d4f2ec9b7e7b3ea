// The skin pictures of one window's creation.
#pragma once

#include <gdkmm/pixbuf.h>

#include <map>
#include <string>

namespace quendrix {

class TImgBtn;

// Reads and decodes each file once: the slots that show the same file share its picture,
// which is never changed in place. Throws SkinError as loadSkin does, at the first read of
// a file, in the order the slots are filled.
class SkinPictures {
public:
    // For a window at this scale factor (see loadSkin).
    explicit SkinPictures(int scale = 1) : m_scale(scale) {}

    Glib::RefPtr<Gdk::Pixbuf> get(const std::string& name);
    // normal into the displayed and the normal picture, hover into the hover and the
    // pressed picture.
    void loadButton(TImgBtn& button, const std::string& normal, const std::string& hover);

private:
    int m_scale;
    std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> m_loaded;
};

}  // namespace quendrix
