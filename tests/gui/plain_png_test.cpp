// The quick PNG decoder against GdkPixbuf's loader: the same pixels for every file it takes,
// and every other file left to the loader.
#include <gdkmm/pixbufloader.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PngChunks.h"
#include "controls/PlainPng.h"

namespace quendrix {
namespace {

using test::bigEndian;
using test::chunk;

// Describes a picture for encode. The first four bytes of each entry in before are the chunk type
// and the rest is its data.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 8;
    unsigned colourType = 6;  // 2 RGB, 6 RGBA
    unsigned interlace = 0;
    std::vector<std::string> before;  // raw chunks (type + data) between IHDR and IDAT
};

// Colour type 6 has four channels and type 2 has three. Any other type, such as grey (0), is
// counted as one.
int channelsOf(unsigned colourType)
{
    return colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
}

// Rows of made-up samples, each row filtered with the filter (row number mod 5): every filter
// the format has, applied as an encoder would.
std::string encode(const Picture& p)
{
    // Bytes per row without the filter byte. For example, width 37 in RGBA at depth 8 gives 37 × 4
    // × 1 = 148.
    const std::size_t rowSize = std::size_t(p.width) * channelsOf(p.colourType) * (p.depth / 8);
    // Bytes per pixel: the distance back to the "left" byte that the filters use. This is 3 for
    // RGB and 4 for RGBA at depth 8.
    const std::size_t pixel = std::size_t(channelsOf(p.colourType)) * (p.depth / 8);
    // The row above the first one counts as all zeros, as the format requires.
    std::vector<unsigned char> prior(rowSize, 0);
    std::string raw;
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        std::vector<unsigned char> row(rowSize);
        // Noise: every case of every predictor, ties included, comes up.
        for (std::size_t x = 0; x < rowSize; ++x) {
            // A fixed-seed linear congruential generator. Every run yields the same bytes, and
            // each sample is taken from bits 16 to 23 of the state.
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<unsigned char>(seed >> 16);
        }
        // Rows cycle through filters 0 to 4: none, sub, up, average, Paeth. With 23 rows, each
        // filter is used at least four times.
        const unsigned filter = y % 5;
        raw += char(filter);
        for (std::size_t x = 0; x < rowSize; ++x) {
            // For the first pixel of a row, and at the top, the missing neighbours count as 0.
            const int left = x >= pixel ? row[x - pixel] : 0;
            const int up = y > 0 ? prior[x] : 0;
            const int upLeft = y > 0 && x >= pixel ? prior[x - pixel] : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = left;
            else if (filter == 2)
                predicted = up;
            else if (filter == 3)
                predicted = (left + up) / 2;
            else if (filter == 4) {
                // Paeth picks whichever of left, up and up-left is closest to left + up − upLeft.
                // On a tie it prefers left, then up, in the standard order.
                const int e = left + up - upLeft;
                const int a = std::abs(e - left), b = std::abs(e - up), c = std::abs(e - upLeft);
                predicted = a <= b && a <= c ? left : (b <= c ? up : upLeft);
            }
            // The filtered byte is the difference modulo 256: for a sample of 10 with a prediction
            // of 200, it stores 66.
            raw += char(static_cast<unsigned char>(row[x] - predicted));
        }
        // The next row predicts from the unfiltered samples, not from the filtered bytes written
        // to raw.
        prior = row;
    }
    // compressBound gives an upper bound for the buffer; compress2 then writes the real length
    // back into size, and the string is cut to it.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    packed.resize(size);

    // The length 8 is passed because the signature itself contains bytes a C string would misread;
    // it keeps all eight bytes.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    bigEndian(header, p.width);
    bigEndian(header, p.height);
    header += char(p.depth);
    header += char(p.colourType);
    // The two zero bytes are the compression and filter methods, the only values the format
    // defines.
    header += std::string(2, '\0');
    header += char(p.interlace);
    chunk(png, "IHDR", header);
    for (const auto& extra : p.before)
        chunk(png, extra.substr(0, 4), extra.substr(4));
    // Two IDAT chunks: the data may be cut anywhere.
    chunk(png, "IDAT", packed.substr(0, packed.size() / 2));
    chunk(png, "IDAT", packed.substr(packed.size() / 2));
    chunk(png, "IEND", "");
    return png;
}

// Gives GdkPixbuf's own PNG loader all the bytes at once and closes it, so its result is the
// reference that decodePlainPng must match.
Glib::RefPtr<Gdk::Pixbuf> viaLoader(const std::string& bytes)
{
    auto loader = Gdk::PixbufLoader::create("png");
    loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
    loader->close();
    return loader->get_pixbuf();
}

// Width, height, alpha and channel count must agree before any pixels are compared.
void expectSamePixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b)
{
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->get_width(), b->get_width());
    ASSERT_EQ(a->get_height(), b->get_height());
    ASSERT_EQ(a->get_has_alpha(), b->get_has_alpha());
    ASSERT_EQ(a->get_n_channels(), b->get_n_channels());
    // Only the pixel bytes of each row are compared, because the two images may pad their rows to
    // different rowstrides.
    const std::size_t rowSize = std::size_t(a->get_width()) * a->get_n_channels();
    for (int y = 0; y < a->get_height(); ++y) {
        const guint8* ra = a->get_pixels() + std::size_t(y) * a->get_rowstride();
        const guint8* rb = b->get_pixels() + std::size_t(y) * b->get_rowstride();
        ASSERT_EQ(std::string(ra, ra + rowSize), std::string(rb, rb + rowSize)) << "row " << y;
    }
}

TEST(PlainPng, DecodesEveryFilterAsTheLoaderDoes)
{
    for (unsigned colourType : {2u, 6u}) {
        // Width 1 has no left neighbour in any row, and width 2 has one. Width 37 gives long rows
        // of noise.
        for (std::uint32_t width : {1u, 2u, 37u}) {
            SCOPED_TRACE("colour type " + std::to_string(colourType) + ", width " +
                         std::to_string(width));
            Picture p;
            p.width = width;
            p.height = 23;
            p.colourType = colourType;
            // These ancillary chunks come before the data, and the decoder is expected to decode
            // the picture regardless.
            p.before = {"tEXtComment\0made up", "pHYs" + std::string(9, '\1')};
            const std::string bytes = encode(p);
            // 4096 is the largest side allowed, far above these sizes.
            expectSamePixels(decodePlainPng(bytes, 4096), viaLoader(bytes));
        }
    }
}

TEST(PlainPng, DecodesTheSkinAsTheLoaderDoes)
{
    // Every regular file under skin, including subdirectories, must be decoded by the quick
    // decoder with the loader's exact pixels. None may fall back.
    int files = 0;
    // Both sets: the scale-1 pictures and, in @2, those with twice the pixels.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(QUENDRIX_SOURCE_DIR) / "skin")) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        expectSamePixels(decodePlainPng(bytes, 4096), viaLoader(bytes));
        ++files;
    }
    // The count is fixed, so adding or removing a skin file makes this test fail until the number
    // is updated.
    EXPECT_EQ(files, 100);
}

TEST(PlainPng, LeavesEveryOtherFileToTheLoader)
{
    Picture plain;
    plain.width = 9;
    plain.height = 7;
    const std::string good = encode(plain);
    // The unchanged picture must decode, so each failure below comes only from its own change.
    ASSERT_TRUE(decodePlainPng(good, 4096));

    struct Row {
        const char* what;
        std::string bytes;
        // Rows that do not set the limit use 4096; the width row lowers it to 8 so that a 9-pixel
        // width is too wide.
        int maxSide = 4096;
    };
    // Copies the plain picture, applies one change and encodes it again, so each row differs from
    // good in a single way.
    auto variant = [&](auto change) {
        Picture p = plain;
        change(p);
        return encode(p);
    };
    std::string badCrc = good;
    // The offset is 8 for the signature, plus 25 for IHDR (4 length, 4 type, 13 data, 4 CRC), plus
    // 8 for the IDAT length and type, plus 2. That flips the third data byte of the first IDAT,
    // leaving its CRC wrong.
    badCrc[33 + 8 + 2] ^= 1;  // a byte of the first IDAT's data
    // Removing the last 12 bytes drops exactly the IEND chunk (length, type, no data, CRC). "No
    // PNG" replaces the first six signature bytes.
    std::vector<Row> rows = {
        {"16-bit samples", variant([](Picture& p) { p.depth = 16; })},
        {"grey", variant([](Picture& p) { p.colourType = 0; })},
        {"interlaced", variant([](Picture& p) { p.interlace = 1; })},
        {"transparency key",
         variant([](Picture& p) { p.before = {"tRNS" + std::string(6, '\0')}; })},
        {"gamma",
         variant([](Picture& p) { p.before = {"gAMA" + std::string("\0\0\xB1\x8F", 4)}; })},
        {"colour profile", variant([](Picture& p) { p.before = {"sRGB" + std::string(1, '\0')}; })},
        {"unknown chunk", variant([](Picture& p) { p.before = {"zzZz" + std::string(3, 'x')}; })},
        {"wider than allowed", good, 8},
        {"damaged checksum", badCrc},
        {"no end", good.substr(0, good.size() - 12)},
        {"cut", good.substr(0, good.size() / 2)},
        {"no PNG", "GIF89a" + good.substr(6)},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // For each of these files the decoder must return an empty pointer, leaving the file to
        // the loader, rather than decode it in part.
        EXPECT_FALSE(decodePlainPng(row.bytes, row.maxSide));
    }
}

}  // namespace
}  // namespace quendrix
