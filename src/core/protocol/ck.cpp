// Tokens, field lists and the machine identifier text.
#include "protocol/ck.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "ServiceConfig.h"
#include "machine/HD.h"
#include "machine/md5.h"

namespace quendrix {

std::string weburl = kDefaultWeburl;
std::string cfgfile;
std::string urlfile;
std::string machineid;
std::string curuser;
std::string curpass;

namespace {

constexpr char kTokenAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating null, so the alphabet size is 62.
constexpr unsigned kAlphabetSize = sizeof kTokenAlphabet - 1;
// Bytes from here up would favour the first letters of the alphabet; they are drawn again.
constexpr unsigned kUnbiasedLimit = 256 / kAlphabetSize * kAlphabetSize;

// getrandom may return fewer bytes than asked for, so this loops until the whole buffer is filled.
// EINTR retries, and any other failure throws std::system_error carrying errno.
void fillRandom(unsigned char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(buffer + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += std::size_t(got);
    }
}

}  // namespace

std::string randstr(std::uint8_t n)
{
    std::string token;
    token.reserve(n);
    unsigned char pool[256];
    // Each round draws a fresh 256-byte pool and uses as many of its bytes as it needs; n of 0
    // returns the empty token. n fits in uint8_t, so one token is at most 255 characters.
    while (token.size() < n) {
        fillRandom(pool, sizeof pool);
        for (unsigned char byte : pool) {
            // kUnbiasedLimit is 256 / 62 * 62 = 248, so bytes 248 to 255 are skipped. Each
            // character then comes from exactly four byte values: 'A' from 0, 62, 124 and 186.
            if (byte >= kUnbiasedLimit)
                continue;
            token += kTokenAlphabet[byte % kAlphabetSize];
            if (token.size() == n)
                break;
        }
    }
    return token;
}

std::vector<std::string> splitstr(const std::string& text, const std::string& sep)
{
    std::vector<std::string> fields;
    if (text.empty())
        return fields;
    if (sep.empty()) {
        fields.push_back(text);
        return fields;
    }
    std::string::size_type start = 0;
    // Adjacent or trailing separators give empty fields. With sep "|", "a||b" gives "a", "", "b",
    // and "a|" gives "a", "".
    for (auto found = text.find(sep); found != std::string::npos; found = text.find(sep, start)) {
        fields.push_back(text.substr(start, found - start));
        start = found + sep.size();
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::string getmachineid()
{
    return machineidFromSerial(gethdserial());
}

std::string machineidFromSerial(const std::string& serial)
{
    // Any lower-case a to f in the hex digest is raised to upper case; other characters stay as
    // they are.
    std::string id = digesthex(md5text(serial));
    for (char& c : id) {
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    }
    return id;
}

}  // namespace quendrix
