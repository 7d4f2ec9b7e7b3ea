// The skin's quick PNG decoder on any file: it gives a picture only where GdkPixbuf's loader
// gives the very same one, never one over its size limit, and it takes every plain file.
// Random bytes seldom get past the checksums, so the data can also describe a picture (header
// fields and filtered rows) that is then written as a valid file.
#include <gdkmm/pixbufloader.h>
#include <gdkmm/wrap_init.h>
#include <glibmm/init.h>
#include <libdeflate.h>

#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "controls/PlainPng.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

// Small, so that every input is decoded in microseconds.
constexpr int maxSide = 64;

// Appends the value as four bytes, most significant first, which is PNG's order for lengths, sides
// and CRCs.
void bigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift & 0xFF);
}

// Writes one chunk: the data length, then the type and data, then a CRC-32 over the type and data
// together. For example, IEND is length 0 followed by a CRC of its four type bytes.
void chunk(std::string& png, const std::string& type, const std::string& data)
{
    bigEndian(png, std::uint32_t(data.size()));
    const std::string body = type + data;
    png += body;
    bigEndian(png, libdeflate_crc32(0, body.data(), body.size()));
}

// A built file, and whether the quick decoder is bound to accept it.
struct Made {
    std::string file;
    bool plain = false;  // what the quick decoder promises to take
};

Made makePng(Input& input)
{
    constexpr unsigned depths[] = {8, 8, 8, 16, 1};
    constexpr unsigned colourTypes[] = {2, 6, 2, 6, 0, 3, 4};
    // Each side runs from 1 to 66 (byte % 66 + 1). Bytes of 64 and 65 give sides just past
    // maxSide, which tests the size limit.
    const std::uint32_t width = 1 + input.byte() % (maxSide + 2);
    const std::uint32_t height = 1 + input.byte() % (maxSide + 2);
    // Depth 8 and colour types 2 and 6 appear more than once in the tables, so plain combinations
    // come up often.
    const unsigned depth = depths[input.byte() % std::size(depths)];
    const unsigned colourType = colourTypes[input.byte() % std::size(colourTypes)];
    // Bits of one byte pick four options: interlacing, data not cut to the image's size (bit 1),
    // an extra tEXt chunk, and data split over two IDAT chunks.
    const std::uint8_t shape = input.byte();
    const bool interlaced = shape & 1;
    const bool exactSize = !(shape & 2);
    const bool inertChunk = shape & 4;
    const bool splitData = shape & 8;

    // Colour type 6 has 4 channels, type 2 has 3, and the rest are counted as 1. The row size
    // includes a leading filter byte. For example, width 3, RGB at depth 8 gives (72 + 7) / 8 + 1
    // = 10 bytes.
    const unsigned channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
    const std::size_t rowSize = (std::size_t(width) * channels * depth + 7) / 8 + 1;
    std::string raw(input.rest());
    bool filtersKnown = true;
    // The data is cut or zero-padded to exactly height rows. A row's first byte is its filter
    // type, and the file stays plain only if every one is 0 to 4.
    if (exactSize) {
        raw.resize(rowSize * height, '\0');
        for (std::size_t y = 0; y < height; ++y)
            filtersKnown = filtersKnown && std::uint8_t(raw[y * rowSize]) <= 4;
    }

    std::string header;
    bigEndian(header, width);
    bigEndian(header, height);
    header += char(depth);
    header += char(colourType);
    // Compression method and filter method 0, then the interlace flag.
    header += std::string(2, '\0');
    header += char(interlaced);

    // Compresses as zlib at level 1 into a buffer sized to the bound, then trims it to the bytes
    // actually written.
    libdeflate_compressor* packer = libdeflate_alloc_compressor(1);
    std::string packed(libdeflate_zlib_compress_bound(packer, raw.size()), '\0');
    packed.resize(
        libdeflate_zlib_compress(packer, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(packer);

    Made made;
    made.file.assign("\x89PNG\r\n\x1a\n", 8);
    chunk(made.file, "IHDR", header);
    // Twelve bytes: the keyword, a null separator and the text.
    if (inertChunk)
        chunk(made.file, "tEXt", std::string("Comment\0fuzz", 12));
    // With splitting, the first IDAT holds the first half of the stream (rounded down) and the
    // second holds the rest.
    const std::size_t half = splitData ? packed.size() / 2 : packed.size();
    chunk(made.file, "IDAT", packed.substr(0, half));
    if (splitData)
        chunk(made.file, "IDAT", packed.substr(half));
    chunk(made.file, "IEND", "");
    // A file is plain when it is 8-bit RGB or RGBA, not interlaced, exactly sized with known
    // filters, and at most maxSide on each side.
    made.plain = depth == 8 && (colourType == 2 || colourType == 6) && !interlaced && exactSize &&
                 filtersKnown && width <= maxSide && height <= maxSide;
    return made;
}

// Decodes the file with GdkPixbuf's PNG loader for reference. A Glib::Error from a rejected file
// yields an empty pointer.
Glib::RefPtr<Gdk::Pixbuf> loaded(const std::string& file)
{
    try {
        auto loader = Gdk::PixbufLoader::create("png");
        loader->write(reinterpret_cast<const guint8*>(file.data()), file.size());
        loader->close();
        return loader->get_pixbuf();
    } catch (const Glib::Error&) {
        return {};
    }
}

// Compares the shape first, then only width × channels bytes of each row, because strides may
// differ and pad rows beyond their pixels.
bool samePixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b)
{
    if (a->get_width() != b->get_width() || a->get_height() != b->get_height() ||
        a->get_n_channels() != b->get_n_channels() || a->get_has_alpha() != b->get_has_alpha())
        return false;
    const std::size_t row = std::size_t(a->get_width()) * a->get_n_channels();
    for (int y = 0; y < a->get_height(); ++y)
        if (std::memcmp(a->get_pixels() + std::size_t(y) * a->get_rowstride(),
                        b->get_pixels() + std::size_t(y) * b->get_rowstride(), row) != 0)
            return false;
    return true;
}

}  // namespace

// Sets up Glib and the gdkmm wrappers once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Glib::init();
    Gdk::wrap_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    // Bit 0 of the first byte chooses between using the rest as the file and building one from it.
    const bool asIs = input.byte() & 1;
    Made made;
    if (asIs)
        made.file = std::string(input.rest());
    else
        made = makePng(input);

    // A decline needs no further check unless the file was plain. Any picture that is returned
    // must be within the limit, and GdkPixbuf must decode the same file to identical pixels.
    const auto quick = decodePlainPng(made.file, maxSide);
    if (made.plain)
        require(bool(quick), "a plain file is left to the loader");
    if (!quick)
        return 0;
    require(quick->get_width() <= maxSide && quick->get_height() <= maxSide,
            "a picture over the size limit");
    const auto reference = loaded(made.file);
    require(bool(reference), "a picture from a file the loader refuses");
    require(samePixels(quick, reference), "other pixels than the loader's");
    return 0;
}
