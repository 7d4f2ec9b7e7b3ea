// Password hashes: the right password only, salted, the count read from the stored form,
// and stored texts of another form refused.
#include "service/store/PasswordHash.h"

#include <gtest/gtest.h>

namespace quendrix::service {
namespace {

TEST(PasswordHash, VerifiesTheRightPasswordOnly)
{
    auto stored = PasswordHash::make("demo1234", 1000);
    EXPECT_TRUE(PasswordHash::verify("demo1234", stored));
    for (const char* wrong : {"demo1235", "Demo1234", "demo123", "demo12345", ""})
        EXPECT_FALSE(PasswordHash::verify(wrong, stored)) << wrong;
}

TEST(PasswordHash, IsSaltedAndKeepsNoTraceOfThePassword)
{
    auto first = PasswordHash::make("demo1234", 1000);
    auto second = PasswordHash::make("demo1234", 1000);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("demo1234"), std::string::npos);
    EXPECT_EQ(first.rfind("pbkdf2-sha256$1000$", 0), 0u);
}

TEST(PasswordHash, ReadsTheIterationCountFromTheStoredForm)
{
    // RFC 7914 section 11 gives PBKDF2-HMAC-SHA256 of "passwd" / "salt", 1 iteration.
    const std::string known =
        "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    EXPECT_TRUE(PasswordHash::verify("passwd", known));
    EXPECT_FALSE(PasswordHash::verify("passwe", known));
    EXPECT_TRUE(PasswordHash::verify("x", PasswordHash::make("x")));
}

TEST(PasswordHash, RefusesStoredTextsOfAnotherForm)
{
    auto good = PasswordHash::make("demo1234", 1000);
    auto at = good.rfind('$');
    auto rest = good.substr(good.find('$', 14));  // "$<salt>$<key>"
    const std::vector<std::string> others = {
        "",
        "demo1234",
        "md5$1000$00$00",
        good.substr(0, at),
        good + "$",
        good.substr(0, at) + "$zz",
        "pbkdf2-sha256$0" + rest,
        "pbkdf2-sha256$x" + rest,
    };
    for (const auto& stored : others)
        EXPECT_FALSE(PasswordHash::verify("demo1234", stored)) << stored;
}

}  // namespace
}  // namespace quendrix::service
