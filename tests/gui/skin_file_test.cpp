// Skin files spoilt on the way: cut short, or describing a picture far larger than any window.
// Each is refused with SkinError, which the windows turn into the skin message, and a huge one
// before its pixels take memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PeakMemory.h"
#include "PngChunks.h"
#include "UiTestSupport.h"
#include "controls/Skin.h"

namespace quendrix {
namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using test::bigEndian;
using test::chunk;

// A black picture of 1-bit grey: a small file whatever the size it describes.
std::string blackPng(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    bigEndian(header, width);
    bigEndian(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, no interlace
    chunk(png, "IHDR", header);

    const std::string row(1 + (width + 7) / 8, '\0');  // filter byte, then the pixels
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::string data;
    char out[65536];
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", "");
    return png;
}

class SkinFile : public ::testing::Test {
protected:
    SkinFile() : m_cwd(m_folder.path())
    {
        std::filesystem::create_directory(m_folder.file("skin"));
    }

    void put(const std::string& bytes) { writeAll(m_folder.file("skin/x.png"), bytes); }

    test::TempFolder m_folder;
    test::CurrentDirectory m_cwd;
};

TEST_F(SkinFile, ACutFileIsRefusedWhereverItEnds)
{
    const std::string whole =
        readAll((std::filesystem::path(QUENDRIX_SOURCE_DIR) / "skin" / "back.png").string());
    ASSERT_GT(whole.size(), 1000u);
    put(whole);
    EXPECT_EQ(loadSkin("x.png")->get_width(), 890);
    // Bytes after the last chunk are no part of the picture.
    put(whole + "trailing bytes");
    EXPECT_EQ(loadSkin("x.png")->get_width(), 890);

    for (const std::size_t length :
         {std::size_t(8), std::size_t(20), std::size_t(33), std::size_t(100), whole.size() / 2,
          whole.size() - 12, whole.size() - 1}) {
        put(whole.substr(0, length));
        EXPECT_THROW(loadSkin("x.png"), SkinError) << "cut after " << length << " bytes";
    }
}

TEST_F(SkinFile, APictureLargerThanAnyWindowIsRefusedBeforeItTakesMemory)
{
    test::resetPeakMemory();
    const std::size_t before = test::peakMemory();
    ASSERT_GT(before, 0u);
    put(blackPng(20000, 20000));
    EXPECT_THROW(loadSkin("x.png"), SkinError);
    // Decoded, its pixels alone would take 1.2 GB.
    EXPECT_LT(test::peakMemory() - before, std::size_t(64) << 20);

    const struct {
        std::uint32_t width, height;
        bool loads;
    } sizes[] = {
        {kMaxSkinSide, 1, true},
        {1, kMaxSkinSide, true},
        {kMaxSkinSide + 1, 1, false},
        {1, kMaxSkinSide + 1, false},
    };
    for (const auto& size : sizes) {
        put(blackPng(size.width, size.height));
        if (size.loads)
            EXPECT_EQ(loadSkin("x.png")->get_width(), int(size.width));
        else
            EXPECT_THROW(loadSkin("x.png"), SkinError) << size.width << " x " << size.height;
    }
}

}  // namespace
}  // namespace quendrix
