// The text cipher against FIPS-197's vectors and OpenSSL, and its framing.
#include "protocol/UnitAES.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ServiceConfig.h"
#include "protocol/TextCodec.h"

namespace quendrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits at a time. An odd last digit is dropped because the loop needs i + 1 < size, so
// "abc" gives {0xAB} and "" gives no bytes.
Bytes bytesOf(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Input shorter than 32 digits leaves the rest of the block zero.
TAes::Block blockOf(std::string_view hex)
{
    TAes::Block block{};
    const Bytes bytes = bytesOf(hex);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

// Upper-case digits, high nibble first, which is the form EncryptText's output is compared in.
std::string upperHex(const std::uint8_t* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0x0F];
    }
    return hex;
}

std::string upperHex(const Bytes& bytes)
{
    return upperHex(bytes.data(), bytes.size());
}

// Cipher texts are ASCII digits; compared as std::string, failures print readably.
std::string ascii(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}
// Widens each char to one unit unchanged, which gives the intended text only for ASCII.
std::u16string wide(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// A key text whose code units are the given bytes.
std::u16string keyText(const Bytes& key)
{
    return std::u16string(key.begin(), key.end());
}

// Any size other than 192 or 256 maps to AES-128. keyBytesFor follows the same rule, matching what
// OddKeySize expects of TAes.
const EVP_CIPHER* ecb(int keybits)
{
    switch (keybits) {
        case 192:
            return EVP_aes_192_ecb();
        case 256:
            return EVP_aes_256_ecb();
        default:
            return EVP_aes_128_ecb();
    }
}

// The independent AES: OpenSSL in electronic codebook mode, no padding.
Bytes openssl(bool encrypt, int keybits, const Bytes& key, const Bytes& data)
{
    // The output buffer has 16 spare bytes. EXPECT_EQ failures are recorded without returning, so
    // ctx is still freed. With padding off, the input must be whole 16-byte blocks, which frame
    // and expectedPlain supply. The output is cut to the bytes actually produced.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 16);
    int size = 0, tail = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, ecb(keybits), nullptr, key.data(), nullptr, encrypt), 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &size, data.data(), static_cast<int>(data.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + size, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size + tail);
    return out;
}

int keyBytesFor(int keybits)
{
    return keybits == 192 ? 24 : keybits == 256 ? 32 : 16;
}

// The raw key a key text stands for: low bytes of its first units, zero-filled.
Bytes keyOf(std::u16string_view keytext, int keybits)
{
    // Only the low byte of each unit counts and units past the key size are ignored. For example,
    // u"k" under 128 bits gives 0x6B and 15 zeros, and U+4E2D gives 0x2D, the same as '-'.
    Bytes key(keyBytesFor(keybits), 0);
    for (std::size_t i = 0; i < key.size() && i < keytext.size(); ++i)
        key[i] = static_cast<std::uint8_t>(keytext[i] & 0xFF);
    return key;
}

// The framed byte image: 16-bit big-endian length, units low byte first, zero fill.
Bytes frame(std::u16string_view text, std::uint16_t length)
{
    // For "abc" the image is 00 03, then 61 00 62 00 63 00, then zeros up to 16 bytes. The size 2
    // + 2n is rounded up to a multiple of 16: 0 to 7 units fill one block and 8 units need two.
    Bytes p{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    for (char16_t u : text) {
        p.push_back(static_cast<std::uint8_t>(u & 0xFF));
        p.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    p.resize((p.size() + 15) / 16 * 16, 0);
    return p;
}
// The cast keeps only the low 16 bits of the size, so only texts of at most 65535 units frame
// their true length.
Bytes frame(std::u16string_view text)
{
    return frame(text, static_cast<std::uint16_t>(text.size()));
}

// The reference cipher text is the framed image encrypted with the derived raw key, in upper-case
// hex.
std::string expectedCipher(std::u16string_view text, std::u16string_view keytext, int keybits)
{
    return upperHex(openssl(true, keybits, keyOf(keytext, keybits), frame(text)));
}

// Decoding as the cipher-text format has it, with OpenSSL doing the block cipher:
// 32-digit pieces, whole pairs only, zero fill, units 1..7 of the first block and all 8 of
// the others, cut to the length in the first block.
std::u16string expectedPlain(std::string_view hex, std::u16string_view keytext, int keybits)
{
    std::u16string text;
    std::size_t length = 0;
    // The start == 0 test runs the loop once even for empty hex, so "" decodes one all-zero block.
    for (std::size_t start = 0; start == 0 || start < hex.size(); start += 32) {
        std::string_view piece = hex.substr(start, 32);
        // Only whole digit pairs are read; resize then zero-fills a short last piece to 16 bytes.
        // For example, 33 digits give a full block and a second block of zeros.
        Bytes block = bytesOf(piece.substr(0, piece.size() / 2 * 2));
        block.resize(16, 0);
        const Bytes plain = openssl(false, keybits, keyOf(keytext, keybits), block);
        // The length comes from the first two plaintext bytes, big-endian.
        if (start == 0)
            length = plain[0] * 256u + plain[1];
        // In block 0, unit 0 is skipped because its bytes hold the length.
        for (std::size_t j = start == 0 ? 1 : 0; j < 8; ++j)
            text.push_back(static_cast<char16_t>(plain[2 * j] | plain[2 * j + 1] << 8));
    }
    // Cutting to the smaller of the two keeps every decoded unit when the length word exceeds what
    // was decoded.
    text.resize(std::min(text.size(), length));
    return text;
}

std::u16string randomText(std::mt19937& rng, std::size_t size)
{
    // Mostly anything, with a good share of U+0000 and of ASCII so both are exercised.
    std::uniform_int_distribution<int> kind(0, 9), unit(0, 0xFFFF), low(0, 0x7F);
    std::u16string text(size, u'\0');
    for (auto& u : text) {
        const int k = kind(rng);
        u = static_cast<char16_t>(k == 0 ? 0 : k < 4 ? low(rng) : unit(rng));
    }
    return text;
}

// Columns of a block read out of State in input order: byte i is State[i mod 4][i div 4].
std::string stateHex(const TAes& aes)
{
    Bytes bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[i] = aes.State[i % 4][i / 4];
    return upperHex(bytes);
}

// nk and nr are the key words and round counts TAes must derive for keybits.
struct FipsVector {
    int keybits;
    std::uint8_t nk, nr;
    const char* key;
    const char* cipher;
};

class FipsAppendixC : public testing::TestWithParam<FipsVector> {};

// Both the output block and State must hold the cipher after encryption, and State must hold the
// plaintext again after decryption.
TEST_P(FipsAppendixC, EncryptsAndDecryptsTheExampleBlock)
{
    const FipsVector& v = GetParam();
    const TAes::Block plain = blockOf("00112233445566778899aabbccddeeff");
    TAes aes;
    aes.SetKeySize(v.keybits);
    EXPECT_EQ(aes.Nb, 4);
    EXPECT_EQ(aes.Nk, v.nk);
    EXPECT_EQ(aes.Nr, v.nr);
    // keyText makes each unit carry one raw key byte, so SetKey's low-byte rule yields the
    // vector's key exactly.
    aes.SetKey(keyText(bytesOf(v.key)));

    TAes::Block out{};
    aes.EncryptBlock(plain, out);
    EXPECT_EQ(upperHex(out.data(), 16), upperHex(bytesOf(v.cipher)));
    EXPECT_EQ(stateHex(aes), upperHex(bytesOf(v.cipher)));

    TAes::Block back{};
    aes.DecryptBlock(out, back);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(stateHex(aes), "00112233445566778899AABBCCDDEEFF");
}

// The name generator makes the cases read as Aes128, Aes192 and Aes256.
INSTANTIATE_TEST_SUITE_P(
    KeySizes, FipsAppendixC,
    testing::Values(FipsVector{128, 4, 10, "000102030405060708090a0b0c0d0e0f",
                               "69c4e0d86a7b0430d8cdb78070b4c55a"},
                    FipsVector{192, 6, 12, "000102030405060708090a0b0c0d0e0f1011121314151617",
                               "dda97ca4864cdfe06eaf70a0ec0d7191"},
                    FipsVector{256, 8, 14,
                               "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                               "8ea2b7ca516745bfeafc49904b496089"}),
    [](const auto& info) { return "Aes" + std::to_string(info.param.keybits); });

// firstDerived is Nk, the first word the schedule computes (4, 6 or 8). last is 4 * (Nr + 1) - 1
// (43, 51 or 59).
struct ScheduleVector {
    int keybits;
    const char* key;
    int firstDerived;
    const char* firstDerivedWord;
    int last;
    const char* lastWord;
};

class FipsAppendixA : public testing::TestWithParam<ScheduleVector> {};

TEST_P(FipsAppendixA, ExpandsTheExampleKey)
{
    const ScheduleVector& v = GetParam();
    TAes aes;
    aes.SetKeySize(v.keybits);
    aes.SetKey(keyText(bytesOf(v.key)));
    auto word = [&](int i) { return upperHex(aes.ExpandedKey[i].data(), 4); };
    // Word 0 is copied straight from the key, so it equals the key's first 8 hex digits.
    EXPECT_EQ(word(0), upperHex(bytesOf(std::string_view(v.key).substr(0, 8))));
    EXPECT_EQ(word(v.firstDerived), upperHex(bytesOf(v.firstDerivedWord)));
    EXPECT_EQ(word(v.last), upperHex(bytesOf(v.lastWord)));
}

INSTANTIATE_TEST_SUITE_P(
    KeySizes, FipsAppendixA,
    testing::Values(
        ScheduleVector{128, "2b7e151628aed2a6abf7158809cf4f3c", 4, "a0fafe17", 43, "b6630ca6"},
        ScheduleVector{192, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 6, "fe0c91f7", 51,
                       "01002202"},
        ScheduleVector{256, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 8,
                       "9ba35411", 59, "706c631e"}),
    [](const auto& info) { return "Aes" + std::to_string(info.param.keybits); });

// A fresh TAes has no key size, and both block calls throw std::logic_error instead of running.
TEST(TAesBlock, RefusesABlockBeforeTheKeySizeIsSet)
{
    TAes aes;
    TAes::Block out{};
    EXPECT_THROW(aes.EncryptBlock(TAes::Block{}, out), std::logic_error);
    EXPECT_THROW(aes.DecryptBlock(TAes::Block{}, out), std::logic_error);
}

class OddKeySize : public testing::TestWithParam<std::int32_t> {};

// The values cover zero, negatives, sizes just off 128, double 256, and both int extremes. Each
// must give Nk 4 and Nr 10 and text output equal to an explicit 128-bit call.
TEST_P(OddKeySize, ActsAs128Bits)
{
    TAes aes;
    aes.SetKeySize(GetParam());
    EXPECT_EQ(aes.Nb, 4);
    EXPECT_EQ(aes.Nk, 4);
    EXPECT_EQ(aes.Nr, 10);

    const std::u16string text = u"key size \u4E2D\u6587";
    const std::u16string cipher = aes.EncryptText(text, u"QDXTERMKEY", GetParam());
    EXPECT_EQ(ascii(cipher), ascii(TAes().EncryptText(text, u"QDXTERMKEY", 128)));
    EXPECT_EQ(aes.DecryptText(cipher, u"QDXTERMKEY", GetParam()), text);
}

INSTANTIATE_TEST_SUITE_P(Values, OddKeySize,
                         testing::Values(0, 100, 512, -1, 129, INT_MIN, INT_MAX));

TEST(TAesKey, TakesTheLowByteOfEachUnitUpToTheKeySize)
{
    TAes aes;
    aes.SetKeySize(128);
    aes.SetKey(u"\u4E2DAB\u0141");
    // Key is read as 32 bytes. U+4E2D gives 0x2D, 'A' 0x41, 'B' 0x42 and U+0141 0x41, and the
    // other 28 bytes, 56 digits, stay zero.
    EXPECT_EQ(upperHex(aes.Key.data(), 32), upperHex(bytesOf("2D414241")) + std::string(56, '0'));

    aes.SetKey(u"0123456789ABCDEFG");  // the 17th unit plays no part
    EXPECT_EQ(upperHex(aes.Key.data(), 32),
              upperHex(bytesOf("30313233343536373839414243444546")) + std::string(32, '0'));
    // An empty key text leaves every key byte zero.
    aes.SetKey(u"");
    EXPECT_EQ(upperHex(aes.Key.data(), 32), std::string(64, '0'));
}

TEST(TAesKey, KeyTextsWithTheSameLowBytesActAsOneKey)
{
    const std::u16string text = u"the same key";
    struct Case {
        std::u16string a, b;
    };
    // In turn: a 17th unit that is dropped, three extra units dropped, 0x2D shared by U+4E2D and
    // '-', and 0x61 shared by U+0161 and 'a'.
    const Case cases[] = {
        {u"0123456789ABCDEFG", u"0123456789ABCDEF"},
        {u"0123456789ABCDEFG", u"0123456789ABCDEFXYZ"},
        {u"\u4E2D", u"-"},
        {u"pass\u0161word", u"passaword"},
    };
    for (const Case& c : cases) {
        const std::u16string cipher = TAes().EncryptText(text, c.a, 128);
        EXPECT_EQ(ascii(cipher), ascii(TAes().EncryptText(text, c.b, 128)));
        EXPECT_EQ(TAes().DecryptText(cipher, c.b, 128), text);
    }
    // Under a 256-bit key all 32 units count.
    const std::u16string longKey = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";
    EXPECT_NE(ascii(TAes().EncryptText(text, longKey, 256)),
              ascii(TAes().EncryptText(text, longKey.substr(0, 16), 256)));
}

TEST(TAesText, MatchesOpenSslOverTheFramedImage)
{
    std::mt19937 rng(20240611);
    // keySize draws 0 to 20 units, so keys are both shorter and longer than 16 bytes. bitsPick
    // values 0 to 3 give 128 bits, 4 gives 192 and 5 gives 256.
    std::uniform_int_distribution<int> keySize(0, 20), bitsPick(0, 5);
    // These fixed sizes sit on block edges: 7 units fill one block, 15 fill two, and 4095 tests a
    // larger size. 120 random sizes are added to them.
    std::vector<std::size_t> sizes = {0, 1, 6, 7, 8, 9, 15, 16, 17, 255, 256, 1000, 4095};
    std::uniform_int_distribution<std::size_t> anySize(0, 3000);
    for (int i = 0; i < 120; ++i)
        sizes.push_back(anySize(rng));

    for (std::size_t size : sizes) {
        const std::u16string text = randomText(rng, size);
        const std::u16string key = randomText(rng, keySize(rng));
        const int pick = bitsPick(rng);
        const int keybits = pick == 4 ? 192 : pick == 5 ? 256 : 128;
        SCOPED_TRACE("size " + std::to_string(size) + ", key units " + std::to_string(key.size()) +
                     ", bits " + std::to_string(keybits));

        TAes aes;
        const std::u16string cipher = aes.EncryptText(text, key, keybits);
        ASSERT_EQ(ascii(cipher), expectedCipher(text, key, keybits));
        ASSERT_EQ(aes.DecryptText(cipher, key, keybits), text);
    }
}

TEST(TAesText, DecryptsAnyDigitsAsOpenSslDecodesThem)
{
    // Cipher texts of every length, cut or never encrypted, in mixed case.
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> digit(0, 21), keySize(0, 18);
    std::uniform_int_distribution<std::size_t> anySize(0, 300);
    constexpr char digits[] = "0123456789ABCDEFabcdef";
    for (int i = 0; i < 300; ++i) {
        // The first 100 cases take hex lengths 0 to 99 in turn and the rest take random lengths up
        // to 300. The digits mix upper and lower case and are never the output of encryption.
        std::string hex(i < 100 ? static_cast<std::size_t>(i) : anySize(rng), '0');
        for (char& c : hex)
            c = digits[digit(rng)];
        const std::u16string key = randomText(rng, keySize(rng));
        SCOPED_TRACE("cipher text " + hex);
        ASSERT_EQ(TAes().DecryptText(wide(hex), key, 128), expectedPlain(hex, key, 128));
    }
}

TEST(TAesText, LengthsOfTheCipherText)
{
    struct Case {
        std::size_t units, digits;
    };
    // The digit count is 32 times ceil((2 + 2n) / 16). For example, 7 units make 16 bytes and 32
    // digits, 8 units make 32 bytes and 64 digits, and 65535 units make 131072 bytes and 262144
    // digits.
    for (const Case c : {Case{0, 32}, Case{1, 32}, Case{7, 32}, Case{8, 64}, Case{15, 64},
                         Case{16, 96}, Case{23, 96}, Case{24, 128}, Case{65535, 262144}}) {
        SCOPED_TRACE(c.units);
        const std::u16string text(c.units, u'\u6587');
        TAes aes;
        const std::u16string cipher = aes.EncryptText(text, u"QDXTERMKEY", 128);
        EXPECT_EQ(cipher.size(), c.digits);
        EXPECT_EQ(aes.DecryptText(cipher, u"QDXTERMKEY", 128), text);
    }
}

TEST(TAesText, EmptyTextIsOneBlockOfZeros)
{
    TAes aes;
    const std::u16string cipher = aes.EncryptText(u"", u"k", 128);
    // A length of 0 with no units frames as 16 zero bytes.
    EXPECT_EQ(ascii(cipher), upperHex(openssl(true, 128, keyOf(u"k", 128), Bytes(16, 0))));
    EXPECT_EQ(aes.DecryptText(cipher, u"k", 128), u"");
}

TEST(TAesText, RefusesTextsTheLengthCannotCarry)
{
    TAes aes;
    // 65536 does not fit the 16-bit length and throws std::length_error. 65535 fits and gives 8192
    // blocks of 32 digits.
    EXPECT_THROW(aes.EncryptText(std::u16string(65536, u'a'), u"k", 128), std::length_error);
    EXPECT_EQ(aes.EncryptText(std::u16string(65535, u'a'), u"k", 128).size(), 8192u * 32);
}

TEST(TAesText, KeepsZeroUnitsAndUnitsAboveLatin1)
{
    // Zero units, trailing zeros and lone or out-of-order surrogate halves must come back, because
    // decoding cuts by the length word and not at a zero unit.
    const std::u16string texts[] = {
        std::u16string(u"a\0b", 3),
        std::u16string(u"ends in zeros\0\0", 15),
        std::u16string(8, u'\0'),
        u"\u4E2D\u6587\uFFFF\xD800\xDC00\u00FF\u0100\xDC00",
    };
    for (const std::u16string& text : texts) {
        TAes aes;
        const std::u16string cipher = aes.EncryptText(text, u"\u4E2D\u6587key", 128);
        EXPECT_EQ(ascii(cipher), expectedCipher(text, u"\u4E2D\u6587key", 128));
        EXPECT_EQ(aes.DecryptText(cipher, u"\u4E2D\u6587key", 128), text);
    }
}

TEST(TAesText, FramesTheWorkedExamples)
{
    struct Case {
        std::u16string text;
        const char* image;
    };
    // The second image shows the 8th unit, 'h', spilling into a second block.
    const Case cases[] = {
        {u"abc", "00036100620063000000000000000000"},
        {u"abcdefgh",
         "00086100620063006400650066006700"
         "68000000000000000000000000000000"},
    };
    const Bytes key = bytesOf("000102030405060708090a0b0c0d0e0f");
    for (const Case& c : cases) {
        TAes aes;
        const std::u16string cipher = aes.EncryptText(c.text, keyText(key), 128);
        EXPECT_EQ(ascii(cipher), upperHex(openssl(true, 128, key, bytesOf(c.image))));
        EXPECT_EQ(aes.DecryptText(cipher, keyText(key), 128), c.text);
    }
}

TEST(TAesText, StateHoldsTheLastBlockInHand)
{
    TAes aes;
    const std::u16string cipher = aes.EncryptText(u"abcdefgh", u"k", 128);
    // After encryption State holds the last cipher block, which is digits 32 to 63. After
    // decryption it holds the last plain block: 'h' and zeros.
    EXPECT_EQ(stateHex(aes), ascii(cipher.substr(32)));
    aes.DecryptText(cipher, u"k", 128);
    EXPECT_EQ(stateHex(aes), "68000000000000000000000000000000");
}

TEST(TAesText, OneObjectServesAnySequenceOfKeys)
{
    const std::u16string text = u"reuse";
    TAes shared;
    shared.EncryptText(text, u"0123456789ABCDEFGHIJKLMNOPQRSTUV", 256);
    shared.EncryptText(text, u"\u4E2D", 192);
    // Earlier 256- and 192-bit calls on the same object must leave no key or schedule behind.
    EXPECT_EQ(ascii(shared.EncryptText(text, u"QDXTERMKEY", 128)),
              ascii(TAes().EncryptText(text, u"QDXTERMKEY", 128)));
    EXPECT_EQ(shared.DecryptText(TAes().EncryptText(text, u"other", 128), u"other", 128), text);
}

TEST(TAesDecrypt, AcceptsLowerCaseDigits)
{
    const std::u16string text = u"Lower case \u4E2D";
    const std::u16string cipher = TAes().EncryptText(text, u"QDXTERMKEY", 128);
    std::u16string lower = cipher;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'F' ? c + 32 : c; });
    ASSERT_NE(lower, cipher);
    EXPECT_EQ(TAes().DecryptText(lower, u"QDXTERMKEY", 128), text);
}

TEST(TAesDecrypt, RaisesTheConversionErrorOnANonHexPair)
{
    const std::u16string cipher = TAes().EncryptText(u"0123456789abcdef", u"k", 128);  // 96 digits
    struct Case {
        std::size_t at;
        char16_t c;
    };
    // The cases put a bad character in both halves of a pair and in several blocks. They include
    // NUL and the full-width digit U+FF10.
    for (const Case& c :
         {Case{0, u'G'}, Case{1, u' '}, Case{31, u'-'}, Case{32, u'+'}, Case{70, u'x'},
          Case{95, u'\u4E2D'}, Case{50, u'\0'}, Case{10, u'\uFF10'}}) {
        std::u16string bad = cipher;
        bad[c.at] = c.c;
        SCOPED_TRACE(c.at);
        EXPECT_THROW(TAes().DecryptText(bad, u"k", 128), EConvertError);
    }
    // Even texts shorter than one block fail when a whole pair is not hex.
    EXPECT_THROW(TAes().DecryptText(u"0x", u"k", 128), EConvertError);
    EXPECT_THROW(TAes().DecryptText(u"  ", u"k", 128), EConvertError);
}

TEST(TAesDecrypt, IgnoresAStrayLastCharacter)
{
    struct Case {
        std::u16string text;
        char16_t stray;
    };
    // The stray character makes the length odd, and an unpaired last character is never parsed,
    // even when it is not hex.
    for (const Case& c : {Case{u"abc", u'Z'}, Case{u"0123456789", u'?'}, Case{u"", u'\u4E2D'}}) {
        const std::u16string cipher = TAes().EncryptText(c.text, u"k", 128);
        EXPECT_EQ(TAes().DecryptText(cipher + c.stray, u"k", 128), c.text);
    }
    // Inside a short last piece the odd character is not read either.
    const std::string odd = std::string(62, 'A') + "x";
    // 63 characters give a 31-digit second piece whose unpaired 'x' is dropped, so decoding equals
    // that of the first 62.
    EXPECT_EQ(TAes().DecryptText(wide(odd), u"k", 128),
              expectedPlain(odd.substr(0, 62), u"k", 128));
}

TEST(TAesDecrypt, ZeroFillsAShortLastPiece)
{
    const std::u16string text = u"twenty units of text";
    const std::string cipher = ascii(TAes().EncryptText(text, u"k", 128));
    // 64 is an exact two-block cut. The other sizes leave a short last piece, zero-filled, and odd
    // sizes also drop a digit. The first 7 units always come from the intact first block.
    for (std::size_t size : {33u, 42u, 63u, 64u, 70u, 95u}) {
        const std::string cut = cipher.substr(0, size);
        SCOPED_TRACE(cut);
        const std::u16string plain = TAes().DecryptText(wide(cut), u"k", 128);
        EXPECT_EQ(plain, expectedPlain(cut, u"k", 128));
        EXPECT_EQ(plain.substr(0, 7), text.substr(0, 7));
    }
}

TEST(TAesDecrypt, EmptyCipherTextDependsOnTheKeyAlone)
{
    for (const std::u16string key : {u"", u"QDXTERMKEY", u"abcdefghij"}) {
        const std::u16string plain = TAes().DecryptText(u"", key, 128);
        // The single zero block decodes to at most 7 units; how many depends on the length word
        // the key makes of it.
        EXPECT_LE(plain.size(), 7u);
        EXPECT_EQ(plain, expectedPlain("", key, 128));
        EXPECT_EQ(plain, TAes().DecryptText(u"00000000000000000000000000000000", key, 128));

        TAes used;  // whatever an earlier operation left behind plays no part
        used.EncryptText(u"something else", u"another key", 256);
        EXPECT_EQ(used.DecryptText(u"", key, 128), plain);
    }
}

TEST(TAesDecrypt, KeepsEveryDecodedUnitWhenTheLengthIsLarger)
{
    // A length prefix of 50 over 10 units: 15 units decode, the last 5 from the zero fill.
    const std::u16string text = u"0123456789";
    const Bytes key = keyOf(u"k", 128);
    // Length 50 over 10 units frames 22 bytes, padded to 2 blocks. Those decode to 7 + 8 = 15
    // units, and since min(15, 50) is 15, the last 5 are zero fill.
    const std::string cipher = upperHex(openssl(true, 128, key, frame(text, 50)));
    std::u16string expected = text + std::u16string(5, u'\0');
    EXPECT_EQ(TAes().DecryptText(wide(cipher), u"k", 128), expected);

    // Cipher text cut short after its first block.
    const std::u16string full = TAes().EncryptText(u"abcdefghijklmnop", u"k", 128);
    // 16 units need 3 blocks. Cut to 32 digits the text decodes to the first 7 units, and cut to
    // 64 digits to the first 15.
    EXPECT_EQ(TAes().DecryptText(full.substr(0, 32), u"k", 128), u"abcdefg");
    EXPECT_EQ(TAes().DecryptText(full.substr(0, 64), u"k", 128), u"abcdefghijklmno");
}

TEST(TAesText, EncryptsEachBlockOnItsOwn)
{
    const std::u16string a = u"1234567ABCDEFGHxyz";
    const std::u16string b = u"1234567abcdefghXYZ";
    const std::u16string c = u"7654321ABCDEFGHxyz";
    const std::string ca = ascii(TAes().EncryptText(a, u"k", 128));
    const std::string cb = ascii(TAes().EncryptText(b, u"k", 128));
    const std::string cc = ascii(TAes().EncryptText(c, u"k", 128));
    // Each block is encrypted from its own 16 bytes alone. a and b share the length 18 and their
    // first 7 units, so block 0 matches; c changes only those 7 units, so only block 0 differs.
    EXPECT_EQ(ca.substr(0, 32), cb.substr(0, 32));    // same length, same first 7 units
    EXPECT_NE(ca.substr(32, 32), cb.substr(32, 32));  // units 7..14 differ
    EXPECT_NE(ca.substr(0, 32), cc.substr(0, 32));
    EXPECT_EQ(ca.substr(32), cc.substr(32));  // same units at the same block positions

    // The length is part of block 0.
    EXPECT_NE(ascii(TAes().EncryptText(u"1234567", u"k", 128)).substr(0, 32),
              ascii(TAes().EncryptText(u"12345678", u"k", 128)).substr(0, 32));
}

TEST(Utf8Cipher, MatchesTheUtf16FormWithA128BitKey)
{
    const std::string text = "user|密码|\xF0\x9F\x98\x80|0123456789ABCDEF0123456789ABCDEF";
    const std::u16string wideText = u"user|密码|\U0001F600|0123456789ABCDEF0123456789ABCDEF";
    // U+1F600 becomes a surrogate pair in UTF-16, and the UTF-8 call must match TAes on that form
    // with 128 bits.
    const std::string cipher = encryptText(text, appkey);
    const std::u16string key = wide(appkey);
    EXPECT_EQ(cipher, ascii(TAes().EncryptText(wideText, key, 128)));
    EXPECT_EQ(decryptText(cipher, appkey), text);

    // A key given in UTF-8 is taken by its UTF-16 units' low bytes.
    EXPECT_EQ(encryptText(text, "中"), encryptText(text, "-"));
}

TEST(Utf8Cipher, DecryptionFailsOnlyOnNonHexPairs)
{
    EXPECT_THROW(decryptText("not cipher text", appkey), EConvertError);
    EXPECT_THROW(decryptText("00中0", appkey), EConvertError);
    // Bytes that are not well-formed UTF-8 raise EConvertError like a non-hex pair does.
    EXPECT_THROW(decryptText("0\xFF", appkey), EConvertError);  // ill-formed UTF-8

    // Under a wrong key it decrypts to some text, which still comes out as valid UTF-8.
    const std::string cipher = encryptText("\xE4\xB8\xAD\xE6\x96\x87 and more text here", "right");
    const std::string wrong = decryptText(cipher, "wrong");
    EXPECT_NE(wrong, decryptText(cipher, "right"));
    // A wrong key yields arbitrary units, yet the UTF-16 round trip must give back the same bytes.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(wrong)), wrong);
}

}  // namespace
}  // namespace quendrix
