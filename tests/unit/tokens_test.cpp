// Tokens and field lists: randstr's alphabet, length and spread; splitstr's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "protocol/ck.h"

namespace quendrix {
namespace {

// The 62 characters that randstr may produce.
const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(Randstr, GivesNCharactersFromTheAlphabet)
{
    // The lengths run from 1 up to 255, the largest uint8_t.
    for (int n : {1, 5, 8, 10, 255}) {
        const std::string token = randstr(std::uint8_t(n));
        EXPECT_EQ(token.size(), std::size_t(n));
        EXPECT_EQ(token.find_first_not_of(alphabet), std::string::npos) << token;
    }
}

TEST(Randstr, DrawsEveryCharacterEquallyOften)
{
    constexpr int expectedEach = 2000;
    // Indexed by byte value, so a character outside the alphabet lands in a slot that is never
    // read here.
    std::array<int, 256> counts{};
    int drawn = 0;
    // 62 × 2000 = 124000 is exactly 496 draws of 250, so the loop ends with drawn at 124000 and
    // 2000 expected per character.
    while (drawn < 62 * expectedEach) {
        for (unsigned char c : randstr(250))
            ++counts[c];
        drawn += 250;
    }
    double chiSquare = 0;
    const double expected = double(drawn) / 62;
    for (char c : alphabet) {
        const int seen = counts[static_cast<unsigned char>(c)];
        // Each character must appear at least once before the spread is judged.
        EXPECT_GT(seen, 0) << c;
        chiSquare += (seen - expected) * (seen - expected) / expected;
    }
    // Upper 1e-9 tail of chi-square with 61 degrees of freedom: a fair source fails about once
    // in a billion runs, while a modulo bias (256 % 62) scores about 800.
    EXPECT_LT(chiSquare, 152.0);
}

TEST(Randstr, TwoDrawsDiffer)
{
    // With 62^10 possible tokens, two equal draws from a uniform source are practically
    // impossible.
    EXPECT_NE(randstr(10), randstr(10));
}

using Fields = std::vector<std::string>;

TEST(Splitstr, CutsAtEveryOccurrence)
{
    struct Case {
        std::string text;
        std::string sep;
        Fields fields;
    };
    // An empty text gives no fields, even with an empty separator, and an empty separator leaves a
    // non-empty text whole. Matches are found left to right without overlap, so "aaa" on "aa"
    // gives "" and "a". A leading or trailing separator adds an empty field.
    const Case cases[] = {
        {"", "|", {}},
        {"", "ab", {}},
        {"", "", {}},
        {"abc", "|", {"abc"}},
        {"1|abc", "|", {"1", "abc"}},
        {"a||b", "|", {"a", "", "b"}},
        {"a|", "|", {"a", ""}},
        {"|a", "|", {"", "a"}},
        {"|", "|", {"", ""}},
        {"xabyabz", "ab", {"x", "y", "z"}},
        {"aaa", "aa", {"", "a"}},
        {"abab", "ab", {"", "", ""}},
        {"a|b", "", {"a|b"}},
        {"1|Y|欢迎|TOKEN", "|", {"1", "Y", "欢迎", "TOKEN"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitstr(c.text, c.sep), c.fields) << c.text << " on " << c.sep;
}

TEST(Splitstr, KOccurrencesGiveKPlusOneFields)
{
    for (int k = 0; k <= 6; ++k) {
        std::string text = "head";
        // Each of the k rounds appends "||" and a number, so the text holds k separators.
        for (int i = 0; i < k; ++i)
            text += "||" + std::to_string(i);
        const Fields fields = splitstr(text, "||");
        ASSERT_EQ(fields.size(), std::size_t(k + 1)) << text;
        EXPECT_EQ(fields.front(), "head");
        for (int i = 0; i < k; ++i)
            EXPECT_EQ(fields[i + 1], std::to_string(i));
    }
}

// Walks the text by lead byte: below 0x80 means one byte, 110xxxxx two, 1110xxxx three, 11110xxx
// four, and anything else fails. Each following byte must be 10xxxxxx, and a sequence running past
// the end also fails.
bool validUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = text[i];
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(text[i + j]) >> 6) != 2)
                return false;
        }
        i += length;
    }
    return true;
}

TEST(Splitstr, NeverCutsAChineseCharacter)
{
    // In GBK the second byte of 亅 is 0x7C, the byte of "|"; in UTF-8 no multi-byte character
    // holds an ASCII byte.
    const std::string text = "用户服务|亅|登录成功，欢迎使用|丨｜|终端";
    const Fields fields = splitstr(text, "|");
    // The field whose two characters look like the separator stays whole, because neither is the
    // ASCII byte.
    ASSERT_EQ(fields, (Fields{"用户服务", "亅", "登录成功，欢迎使用", "丨｜", "终端"}));
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_TRUE(validUtf8(fields[i])) << i;
        // Joining the fields with "|" again must give back the text, which shows that no byte was
        // dropped or added.
        joined += (i ? "|" : "") + fields[i];
    }
    EXPECT_EQ(joined, text);

    // A multi-byte separator is matched as a whole character.
    EXPECT_EQ(splitstr("甲，乙，丙", "，"), (Fields{"甲", "乙", "丙"}));
}

}  // namespace
}  // namespace quendrix
