// A quick decoder for the kind of PNG file the skin is made of.
#pragma once

#include <gdkmm/pixbuf.h>

#include <string_view>

namespace quendrix {

// Decodes a PNG file of 8-bit RGB or RGBA samples, not interlaced, whose chunks carry
// nothing that changes its pixels (no palette, transparency key, gamma or colour profile),
// with every checksum right and no side over maxSide pixels. Gives the same picture as
// GdkPixbuf's PNG loader, in a quarter of the time: one whole-buffer inflate (libdeflate)
// instead of zlib's stream, and no loader object. Anything else, a damaged file too, gives
// null and is left to the loader, whose verdict stands.
Glib::RefPtr<Gdk::Pixbuf> decodePlainPng(std::string_view bytes, int maxSide);

}  // namespace quendrix
