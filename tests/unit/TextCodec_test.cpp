// Conversions between UTF-8 and UTF-16 against iconv, lone surrogates, and GBK lengths.
#include "protocol/TextCodec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <ostream>
#include <random>
#include <string>

namespace quendrix {
namespace {

using namespace std::string_literals;

// iconv as the independent converter for well-formed texts.
std::u16string iconvUtf16(const std::string& utf8)
{
    // EXPECT rather than ASSERT is used because this helper returns a value.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Each UTF-8 byte gives at most two UTF-16 bytes (one ASCII byte becomes one 16-bit unit), so
    // four bytes per input byte is ample.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    std::u16string units;
    // out.size() - outLeft is the number of bytes iconv wrote; each pair is joined low byte first,
    // as UTF-16LE requires.
    for (std::size_t i = 0; i + 1 < out.size() - outLeft; i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                              static_cast<unsigned char>(out[i + 1]) << 8));
    return units;
}

struct Pair {
    std::string utf8;
    std::u16string utf16;
};

// Test names and failures show the UTF-8 bytes, not the object's memory.
void PrintTo(const Pair& pair, std::ostream* os)
{
    // Each byte is shown as two hex digits, so "a" prints as "61" and stray bytes stay visible.
    static constexpr char digits[] = "0123456789ABCDEF";
    *os << '"';
    for (unsigned char c : pair.utf8)
        *os << digits[c >> 4] << digits[c & 0xF];
    *os << '"';
}

class WellFormed : public testing::TestWithParam<Pair> {};

TEST_P(WellFormed, ConvertsBothWays)
{
    // The conversion is checked in both directions, so each pair tests both functions.
    EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WellFormed,
    testing::Values(Pair{"", u""}, Pair{"abc", u"abc"}, Pair{"a\0b"s, u"a\0b"s},
                    Pair{"\x7F\xC2\x80", u"\u007F\u0080"},
                    Pair{"\xDF\xBF\xE0\xA0\x80", u"\u07FF\u0800"}, Pair{"中文", u"\u4E2D\u6587"},
                    Pair{"\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", u"\uD7FF\uE000\uFFFF"},
                    Pair{"\xF0\x90\x80\x80", u"\U00010000"},
                    Pair{"\xF0\x9F\x98\x80", u"\U0001F600"},
                    Pair{"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}));

class IllFormedUtf8 : public testing::TestWithParam<Pair> {};

// Each maximal prefix of a valid sequence becomes one U+FFFD, and each byte that can neither start
// nor continue a sequence gets its own. Examples: after E0 only A0..BF may follow, so "E0 80 80"
// gives three replacements. "E4 B8" before "a" gives one.
TEST_P(IllFormedUtf8, BecomesOneReplacementPerMaximalSubpart)
{
    EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, IllFormedUtf8,
    testing::Values(Pair{"\x80", u"\uFFFD"}, Pair{"\xFF", u"\uFFFD"}, Pair{"\xC2", u"\uFFFD"},
                    Pair{"a\xC0\xAF"
                         "b",
                         u"a\uFFFD\uFFFDb"},                                // overlong '/'
                    Pair{"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong NUL
                    Pair{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
                    Pair{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
                    Pair{"\xF5\x80", u"\uFFFD\uFFFD"},
                    Pair{"\xE4\xB8", u"\uFFFD"},  // cut at the end
                    Pair{"\xE4\xB8"
                         "a\xE4\xB8\xAD",
                         u"\uFFFDa\u4E2D"},  // cut before a character
                    Pair{"\xF0\x9F\x98", u"\uFFFD"},
                    Pair{"a\xF1\x80\x80\xE1\x80\xC2"
                         "b\x80"
                         "c\x80\xBF"
                         "d",  // Unicode's own example
                         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"}));

class LoneSurrogates : public testing::TestWithParam<Pair> {};

TEST_P(LoneSurrogates, BecomeTheReplacementCharacter)
{
    // Each unpaired surrogate becomes EF BF BD. In "D83D D83D DE00" only the first unit is lone;
    // the pair that follows still becomes F0 9F 98 80.
    EXPECT_EQ(utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoneSurrogates,
    testing::Values(Pair{"\xEF\xBF\xBD", u"\xD800"}, Pair{"\xEF\xBF\xBD", u"\xDC00"},
                    Pair{"a\xEF\xBF\xBD"
                         "b",
                         u"a\xDBFF"
                         "b"},
                    Pair{"\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"},
                    Pair{"\xEF\xBF\xBD\xF0\x9F\x98\x80", u"\xD83D\xD83D\xDE00"},
                    Pair{"\xEF\xBF\xBD\0"s, u"\xD800\0"s}));

TEST(TextCodec, RandomTextsMatchIconvAndComeBack)
{
    // The fixed seed makes every run draw the same texts, so any failure can be reproduced.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::uint32_t> plane(0, 3), bmp(0, 0xFFFF),
        astral(0x10000, 0x10FFFF), ascii(0, 0x7F), size(0, 200);
    for (int i = 0; i < 200; ++i) {
        std::u16string text;
        for (std::uint32_t n = size(rng); n > 0; --n) {
            const std::uint32_t p = plane(rng);
            // p is 0 to 3: ASCII for 0, astral for 3, and the BMP for 1 and 2. About half the code
            // points are BMP and a quarter each are ASCII or astral.
            std::uint32_t cp = p == 0 ? ascii(rng) : p == 3 ? astral(rng) : bmp(rng);
            // BMP draws that land in the surrogate range become U+FFFD, so every text stays
            // well-formed.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xFFFD;
            if (cp >= 0x10000) {
                // Splitting an astral code point into a surrogate pair, for example 0x1F600:
                // 0x1F600 - 0x10000 = 0xF600. 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF =
                // 0x200 gives DE00.
                text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(cp));
            }
        }
        const std::string utf8 = utf16ToUtf8(text);
        // iconv checks utf16ToUtf8 independently; converting back then checks that the round trip
        // gives the same text.
        ASSERT_EQ(iconvUtf16(utf8), text);
        ASSERT_EQ(utf8ToUtf16(utf8), text);
    }
}

TEST(GbkByteLength, CountsTheBytesOfTheGbText)
{
    struct Case {
        std::string text;
        std::size_t bytes;
    };
    // ASCII counts 1 byte, a GBK character 2, and a character outside GBK 4. Example: "用户名a密码b"
    // has five Chinese characters and two ASCII letters, so 10 + 2 = 12. "\xFF" before "a" counts
    // as U+FFFD, which needs 4 bytes, plus 1, giving 5.
    const Case cases[] = {
        {"", 0},
        {"abc123", 6},
        {"中文", 4},
        {"用户名a密码b", 12},
        {"，。", 4},  // full-width punctuation is GBK too
        {"a\0b"s, 3},
        {"\xF0\x9F\x98\x80", 4},  // outside GBK: a four-byte GB18030 sequence
        {"\xFF"
         "a",
         5},  // ill-formed byte: counted as U+FFFD
        {"\xE4\xB8", 4},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the failing text, because all cases share one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gbkByteLength(c.text), c.bytes);
    }
}

TEST(GbkByteLength, CountsTextsLongerThanOneConversionBuffer)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "中a";
    // 5000 repeats of "中" (3 UTF-8 bytes, 2 GBK) and "a" (1 and 1) are 20000 bytes in and 15000
    // out.
    EXPECT_EQ(gbkByteLength(text), 15000u);
}

}  // namespace
}  // namespace quendrix
