// The picture control: shows one picture at its top left corner, unscaled (a picture of the
// skin's scale-2 set at two pixels per unit), drawn with its alpha over whatever lies beneath.
#pragma once

#include "controls/GraphicControl.h"

namespace quendrix {

class TImage : public TGraphicControl {
public:
    TImage();
    ~TImage() override;

    // The displayed picture; empty shows nothing. Pictures are never changed in place, so
    // holding a reference to one is as good as holding a copy.
    const Glib::RefPtr<Gdk::Pixbuf>& Picture() const { return m_picture; }
    void setPicture(const Glib::RefPtr<Gdk::Pixbuf>& picture);

    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    Glib::RefPtr<Gdk::Pixbuf> m_picture;
    bool m_transparent = false;
};

}  // namespace quendrix
