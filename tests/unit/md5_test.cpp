// MD5 against the RFC 1321 suite and OpenSSL, zero bytes, and the hex text of a digest.
#include "machine/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace quendrix {
namespace {

// Computes lower-case hex from OpenSSL's MD5, the independent reference for the tests below.
std::string opensslMd5Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0f];
    }
    return hex;
}

std::string repeat(const std::string& part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

struct KnownDigest {
    std::string text;
    const char* hex;
};

TEST(Md5, MatchesTheReferenceTestSuite)
{
    const KnownDigest cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // Every digest passes through digesthex, so the hex writer is checked too; the message gives
    // only the length, since a million-character text is too long to print.
    for (const auto& c : cases)
        EXPECT_EQ(digesthex(md5text(c.text)), c.hex) << "length " << c.text.size();
}

TEST(Md5, AgreesWithOpensslOnEveryLengthAcrossTheBlockBoundaries)
{
    // A fixed seed makes the random inputs the same on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths 0 to 300 cross several 64-byte blocks and the points near 56 mod 64, where MD5's
    // padding and length field spill into an extra block. Three inputs per length make 903 in all,
    // and ASSERT stops at the first mismatch.
    for (std::size_t length = 0; length <= 300; ++length) {
        for (int round = 0; round < 3; ++round) {
            std::string data(length, '\0');
            for (char& c : data)
                c = char(byte(random));
            ASSERT_EQ(digesthex(md5text(data)), opensslMd5Hex(data)) << "length " << length;
        }
    }
}

TEST(Md5, CountsEmbeddedZeroBytes)
{
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "ab".
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(digesthex(md5text(withZero)), opensslMd5Hex(withZero));
    // Comparing with "ab" shows that the bytes after the zero are hashed.
    EXPECT_NE(md5text(withZero), md5text("ab"));
}

TEST(Md5, HexWritesHighNibbleFirstInLowerCase)
{
    // The bytes hold every nibble value in both halves, so a swapped nibble order or a wrong digit
    // shows.
    const TDigest digest = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                            0xf0, 0x0f, 0xa5, 0x5a, 0x00, 0xff, 0x10, 0x9c};
    EXPECT_EQ(digesthex(digest), "0123456789abcdeff00fa55a00ff109c");
}

}  // namespace
}  // namespace quendrix
