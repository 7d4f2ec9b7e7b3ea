// Enciphering request fields and deciphering replies as the client does.
#include "Wire.h"

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix::service {

std::string requestCipher(const std::vector<std::string>& fields, char sep)
{
    std::string list;
    // The separator goes only between fields: {"a","b"} with ',' gives "a,b", and an empty list
    // encrypts the empty string.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            list += sep;
        list += fields[i];
    }
    return encryptText(list, appkey);
}

std::vector<std::string> replyFields(const std::string& body)
{
    // Splitting after decryption means that a '|' inside a field reads as a separator.
    return splitstr(decryptText(body, appkey), "|");
}

std::string reportWord(const std::string& body, const std::string& token)
{
    return decryptText(body, token);
}

}  // namespace quendrix::service
