// The field rules that the login window and the local service share, without a display.
#include "rules/FieldRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quendrix::rules {
namespace {

// Expected outcome of a check: an empty field means every field passes; otherwise it holds the
// field the fault is reported on and the message it must carry.
struct Verdict {
    std::optional<Field> field;  // nothing: the fields pass
    const char* message = nullptr;
};

// Because ASSERT_EQ inside a void helper returns only from the helper, a mismatch in whether a
// fault exists stops the comparison here, and the calling test goes on with its next row.
void expectVerdict(const std::optional<Fault>& fault, const Verdict& expected)
{
    ASSERT_EQ(fault.has_value(), expected.field.has_value());
    if (!fault)
        return;
    EXPECT_EQ(fault->field, *expected.field);
    // EXPECT_STREQ compares the text, so a message with the same characters matches even if it is
    // stored apart from the constant.
    EXPECT_STREQ(fault->message, expected.message);
}

TEST(FieldRules, SignUpChecksInTheOrderTheUserReadsThem)
{
    struct Row {
        const char* name;
        const char* password;
        const char* repeated;
        Verdict verdict;
    };
    // The rows give name limits of ten ASCII letters or five of these CJK characters, with eleven
    // and six failing, and password limits of sixteen ASCII digits or eight CJK characters, with
    // five digits too short.
    const std::vector<Row> rows{
        {"ab", "secret1", "secret1", {}},
        {"a", "secret1", "secret1", {Field::name, kBadName}},
        {"abcdefghij", "1234567890123456", "1234567890123456", {}},
        {"abcdefghijk", "secret1", "secret1", {Field::name, kBadName}},
        {"张三李四王", "密码密码密码密码", "密码密码密码密码", {}},
        {"张三李四王五", "secret1", "secret1", {Field::name, kBadName}},
        {"zhang", "12345", "12345", {Field::newPassword, kBadPassword}},
        {"zhang", "密码密码密码密码密", "密码密码密码密码密", {Field::newPassword, kBadPassword}},
        {"zhang", "Secret1", "secret1", {Field::newPassword, kPasswordsDiffer}},
        // Alike only after normalisation.
        {"zhang", "123456", "１２３４５６", {Field::newPassword, kPasswordsDiffer}},
        {"zhang", "ﬁle1234", "file1234", {Field::newPassword, kPasswordsDiffer}},
        {"zh|ng", "secret1", "secret1", {Field::name, kBarInSignUp}},
        {"zhang", "sec|ret1", "sec|ret1", {Field::newPassword, kBarInSignUp}},
        // Length comes first, as the user reads the form from the top.
        {"|", "1|", "2|", {Field::name, kBadName}},
    };
    for (const Row& row : rows) {
        // The trace names the failing row, since every row runs inside this one test.
        SCOPED_TRACE(std::string(row.name) + " / " + row.password + " / " + row.repeated);
        // The fullwidth-digit and ligature rows expect kPasswordsDiffer, so checkSignUp compares
        // the two passwords as given, without that normalisation.
        expectVerdict(checkSignUp(row.name, row.password, row.repeated), row.verdict);
    }
}

TEST(FieldRules, LoginAndRetrieval)
{
    // Each login field is tested alone for emptiness and for a bar, and the fault names the field
    // where it was found, user or password.
    expectVerdict(checkLogin("demo", "demo1234"), {});
    expectVerdict(checkLogin("", "x"), {Field::user, kEmptyLogin});
    expectVerdict(checkLogin("x", ""), {Field::password, kEmptyLogin});
    expectVerdict(checkLogin("de|mo", "x"), {Field::user, kBarInLogin});
    expectVerdict(checkLogin("demo", "x|"), {Field::password, kBarInLogin});

    // Seven and eleven digits pass while six and twelve fail, so the accepted length runs from
    // seven to eleven.
    expectVerdict(checkRetrieval("1380013"), {});
    expectVerdict(checkRetrieval("13800138000"), {});
    expectVerdict(checkRetrieval("138001"), {Field::telephone, kBadTelephone});
    expectVerdict(checkRetrieval("138001380001"), {Field::telephone, kBadTelephone});
    expectVerdict(checkRetrieval("138|0013"), {Field::telephone, kBarInTelephone});
}

TEST(FieldRules, TelephoneAsTheServiceKeepsItIsDigitsOnly)
{
    struct Row {
        const char* telephone;
        bool lengthOk;
        bool digitsOk;
    };
    // Six ASCII digits fail telephoneDigitsOk too, so it does not pass on digits alone; fullwidth
    // digits fail both checks, and four CJK characters pass the length check yet fail the digit
    // check.
    const std::vector<Row> rows{
        {"1380013", true, true},     {"13800138000", true, true}, {"138001", false, false},
        {"abcdefg", true, false},    {"138.0013", true, false},   {"１３８００１３", false, false},
        {"电话号码", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.telephone);
        EXPECT_EQ(telephoneLengthOk(row.telephone), row.lengthOk);
        EXPECT_EQ(telephoneDigitsOk(row.telephone), row.digitsOk);
    }
}

}  // namespace
}  // namespace quendrix::rules
