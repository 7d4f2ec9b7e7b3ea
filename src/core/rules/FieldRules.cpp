// The field rules of login, sign-up and password retrieval.
#include "rules/FieldRules.h"

#include <algorithm>

#include "protocol/TextCodec.h"

namespace quendrix::rules {

namespace {

bool bytesWithin(std::string_view text, std::size_t least, std::size_t most)
{
    // The bounds are on the byte count gbkByteLength gives, not on characters. A name of two
    // Chinese characters counts 4 and passes the 2 to 10 range.
    const std::size_t bytes = gbkByteLength(text);
    return bytes >= least && bytes <= most;
}

}  // namespace

bool nameLengthOk(std::string_view name)
{
    return bytesWithin(name, 2, 10);
}

bool passwordLengthOk(std::string_view password)
{
    return bytesWithin(password, 6, 16);
}

bool telephoneLengthOk(std::string_view telephone)
{
    return bytesWithin(telephone, 7, 11);
}

bool telephoneDigitsOk(std::string_view telephone)
{
    // Unlike telephoneLengthOk, this counts the view's own bytes and admits only ASCII '0' to '9'.
    // A full-width digit fails.
    return telephone.size() >= 7 && telephone.size() <= 11 &&
           std::all_of(telephone.begin(), telephone.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool hasFieldSeparator(std::string_view text)
{
    return text.find('|') != std::string_view::npos;
}

std::optional<Fault> checkLogin(std::string_view user, std::string_view password)
{
    // When both fields are empty, the fault names the user field.
    if (user.empty() || password.empty())
        return Fault{user.empty() ? Field::user : Field::password, kEmptyLogin};
    // The separator test is repeated only to pick the field; the user field wins when both hold
    // '|'.
    if (hasFieldSeparator(user) || hasFieldSeparator(password))
        return Fault{hasFieldSeparator(user) ? Field::user : Field::password, kBarInLogin};
    return std::nullopt;
}

std::optional<Fault> checkSignUp(std::string_view name, std::string_view password,
                                 std::string_view repeated)
{
    // The checks run in reading order and the first failure is returned. A '|' in a name that is
    // too short is therefore reported as a bad name.
    if (!nameLengthOk(name))
        return Fault{Field::name, kBadName};
    if (!passwordLengthOk(password))
        return Fault{Field::newPassword, kBadPassword};
    if (password != repeated)
        return Fault{Field::newPassword, kPasswordsDiffer};
    if (hasFieldSeparator(name) || hasFieldSeparator(password))
        return Fault{hasFieldSeparator(name) ? Field::name : Field::newPassword, kBarInSignUp};
    return std::nullopt;
}

std::optional<Fault> checkRetrieval(std::string_view telephone)
{
    // Length comes before the separator, so "12|" (3 bytes) is reported as a bad telephone number.
    if (!telephoneLengthOk(telephone))
        return Fault{Field::telephone, kBadTelephone};
    if (hasFieldSeparator(telephone))
        return Fault{Field::telephone, kBarInTelephone};
    return std::nullopt;
}

}  // namespace quendrix::rules
