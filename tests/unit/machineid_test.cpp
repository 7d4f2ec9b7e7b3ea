// The machine identifier: the MD5 text of the disk serial as it is, and of nothing without one.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <iostream>
#include <string>

#include "machine/HD.h"
#include "protocol/ck.h"

namespace quendrix {
namespace {

// Computes upper-case hex of an OpenSSL MD5, independently of the code under test.
std::string upperMd5Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0f];
    }
    return hex;
}

TEST(Getmachineid, IsTheUpperCaseDigestOfTheDiskSerial)
{
    const std::string id = getmachineid();
    // 32 characters means 16 digest bytes at two hex digits each.
    ASSERT_EQ(id.size(), 32u);
    for (char c : id)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;
    EXPECT_EQ(id, upperMd5Hex(gethdserial()));
    // Printed so that the run shows this machine's value.
    std::cout << "machine identifier of this machine: " << id << "\n";
}

TEST(Getmachineid, MissingSerialGivesTheDigestOfNothing)
{
    // The expected text is the upper-case form of the empty-input digest in the MD5 reference
    // cases.
    EXPECT_EQ(machineidFromSerial(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Getmachineid, PaddingSpacesChangeTheIdentifier)
{
    // The serial is hashed untrimmed, so leading spaces give a different identifier.
    EXPECT_EQ(machineidFromSerial("   WD-WCC4E1234567"), upperMd5Hex("   WD-WCC4E1234567"));
    EXPECT_NE(machineidFromSerial("   WD-WCC4E1234567"), machineidFromSerial("WD-WCC4E1234567"));
}

}  // namespace
}  // namespace quendrix
