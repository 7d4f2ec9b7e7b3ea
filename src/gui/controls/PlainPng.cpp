// Decoding the skin's 8-bit PNG files straight from their bytes.
#include "controls/PlainPng.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quendrix {

namespace {

// The eight bytes that open every PNG file; anything else is refused at once.
constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// PNG stores lengths, CRCs and sizes most significant byte first: bytes 00 00 00 0D read as 13.
std::uint32_t bigEndian(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Chunks that leave the decoded pixels as they are; the loader ignores them too.
bool isInert(std::string_view type)
{
    // Any other type makes the caller refuse the whole file.
    for (std::string_view inert : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs", "bKGD"})
        if (type == inert)
            return true;
    return false;
}

// Lets the thread's unique_ptr free the libdeflate decompressor when the thread ends.
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Undoes one row's filter in place; prior is the row above, already undone, or null.
bool unfilter(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t size,
              std::size_t pixel)
{
    // Filters 0 to 4 of the PNG standard; pixel is bytes per pixel, 3 or 4 at 8 bits. For bytes of
    // the first pixel there is no left neighbour, counted as 0, and on the first row (prior null)
    // everything above is 0, so Up changes nothing there.
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (std::size_t x = pixel; x < size; ++x)
                row[x] = static_cast<unsigned char>(row[x] + row[x - pixel]);
            return true;
        case 2:
            if (prior != nullptr)
                for (std::size_t x = 0; x < size; ++x)
                    row[x] = static_cast<unsigned char>(row[x] + prior[x]);
            return true;
        // Average, for example: left 10 and up 21 add (10 + 21) >> 1 = 15.
        case 3:
            for (std::size_t x = 0; x < size; ++x) {
                const unsigned left = x >= pixel ? row[x - pixel] : 0;
                const unsigned up = prior != nullptr ? prior[x] : 0;
                row[x] = static_cast<unsigned char>(row[x] + ((left + up) >> 1));
            }
            return true;
        // Paeth picks the neighbour nearest left + up - upLeft, ties going to left, then up: left
        // 10, up 20, upLeft 15 give estimate 15 and distances 5, 5, 0, so upLeft.
        case 4:
            for (std::size_t x = 0; x < size; ++x) {
                const int left = x >= pixel ? row[x - pixel] : 0;
                const int up = prior != nullptr ? prior[x] : 0;
                const int upLeft = prior != nullptr && x >= pixel ? prior[x - pixel] : 0;
                const int estimate = left + up - upLeft;
                const int toLeft = std::abs(estimate - left);
                const int toUp = std::abs(estimate - up);
                const int toUpLeft = std::abs(estimate - upLeft);
                const int chosen =
                    toLeft <= toUp && toLeft <= toUpLeft ? left : (toUp <= toUpLeft ? up : upLeft);
                row[x] = static_cast<unsigned char>(row[x] + chosen);
            }
            return true;
        // An unknown filter byte fails the whole decode.
        default:
            return false;
    }
}

}  // namespace

// Returns an empty pointer on any failure; maxSide bounds both sides and with them the buffers
// allocated.
Glib::RefPtr<Gdk::Pixbuf> decodePlainPng(std::string_view bytes, int maxSide)
{
    if (!bytes.starts_with(kSignature))
        return {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = kSignature.size();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned channels = 0;
    std::string compressed;
    bool ended = false;
    while (!ended) {
        // Each chunk takes 12 bytes beyond its body: length, type and CRC.
        if (bytes.size() - at < 12)
            return {};
        const std::uint32_t length = bigEndian(data + at);
        // Compared against what remains rather than by adding, so a huge length cannot overflow
        // the offset.
        if (length > bytes.size() - at - 12)
            return {};
        const std::string_view type = bytes.substr(at + 4, 4);
        const unsigned char* body = data + at + 8;
        // The CRC covers type and body, not the length.
        if (libdeflate_crc32(0, data + at + 4, length + 4) != bigEndian(body + length))
            return {};
        if (type == "IHDR") {
            // A second header, or one not 13 bytes long, is refused.
            if (channels != 0 || length != 13)
                return {};
            width = bigEndian(body);
            height = bigEndian(body + 4);
            // 8 bits a sample, RGB or RGBA, deflate, standard filters, not interlaced.
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 ||
                body[12] != 0)
                return {};
            if (width == 0 || height == 0 || width > std::uint32_t(maxSide) ||
                height > std::uint32_t(maxSide))
                return {};
            channels = body[9] == 6 ? 4 : 3;
        } else if (channels == 0) {
            return {};  // IHDR comes first
        } else if (type == "IDAT") {
            // The IDAT bodies together form one zlib stream, inflated after the last chunk.
            compressed.append(reinterpret_cast<const char*>(body), length);
        } else if (type == "IEND") {
            ended = true;
        } else if (!isInert(type)) {
            return {};
        }
        at += 12 + std::size_t(length);
    }

    const std::size_t rowSize = std::size_t(width) * channels;
    // Each row is led by its filter byte: 3 RGBA pixels give rows of 12 + 1 bytes, so 2 rows need
    // 26.
    std::vector<unsigned char> raw((rowSize + 1) * height);
    // One decompressor per thread, reused by each later call on that thread.
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    std::size_t produced = 0;
    // Output must fill the buffer exactly; a short stream is refused like a failing one.
    if (!inflater ||
        libdeflate_zlib_decompress(inflater.get(), compressed.data(), compressed.size(), raw.data(),
                                   raw.size(), &produced) != LIBDEFLATE_SUCCESS ||
        produced != raw.size())
        return {};

    auto picture =
        Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, channels == 4, 8, int(width), int(height));
    if (!picture)
        return {};
    unsigned char* pixels = picture->get_pixels();
    // The pixbuf's rows may be padded beyond rowSize, so rows are copied one by one.
    const std::size_t stride = std::size_t(picture->get_rowstride());
    const unsigned char* prior = nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* line = raw.data() + std::size_t(y) * (rowSize + 1);
        unsigned char* row = pixels + std::size_t(y) * stride;
        // The row is unfiltered in place in the pixbuf, so prior points at an already restored row
        // as filters 2 to 4 require.
        std::memcpy(row, line + 1, rowSize);
        if (!unfilter(line[0], row, prior, rowSize, channels))
            return {};
        prior = row;
    }
    return picture;
}

}  // namespace quendrix
