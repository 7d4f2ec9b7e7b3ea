// Deriving, encoding and checking PBKDF2 password hashes.
#include "service/store/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quendrix::service {

namespace {

// 16 bytes of salt and 32 of key become 32 and 64 hex digits in the stored form.
constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;

std::string toHex(const unsigned char* data, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high nibble comes first: byte 0xA7 gives "a7".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

std::optional<std::vector<unsigned char>> fromHex(std::string_view hex)
{
    // Empty or odd-length text is refused. Each pair is read in base 16, so upper-case digits are
    // accepted too.
    if (hex.empty() || hex.size() % 2)
        return std::nullopt;
    std::vector<unsigned char> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, out[i], 16);
        // The end check rejects a pair that parses only in part, such as "0g".
        if (ec != std::errc() || end != hex.data() + 2 * i + 2)
            return std::nullopt;
    }
    return out;
}

std::vector<unsigned char> derive(std::string_view password, const unsigned char* salt,
                                  std::size_t saltSize, int iterations, std::size_t size)
{
    std::vector<unsigned char> key(size);
    // Sizes are narrowed to int for OpenSSL's interface, and any result other than 1 counts as
    // failure.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                          static_cast<int>(saltSize), iterations, EVP_sha256(),
                          static_cast<int>(size), key.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

}  // namespace

std::string PasswordHash::make(std::string_view password, int iterations)
{
    std::array<unsigned char, kSaltBytes> salt{};
    // A fresh salt per hash means equal passwords store different texts. Without random bytes,
    // nothing is returned.
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a salt");
    auto key = derive(password, salt.data(), salt.size(), iterations, kKeyBytes);
    // Example: 100000 iterations give "pbkdf2-sha256$100000$" followed by 32 hex digits of salt,
    // '$' and 64 hex digits of key.
    return std::string(kScheme) + '$' + std::to_string(iterations) + '$' +
           toHex(salt.data(), salt.size()) + '$' + toHex(key.data(), key.size());
}

bool PasswordHash::verify(std::string_view password, std::string_view stored)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        auto at = stored.find('$', from);
        // When no '$' is left, at is npos and substr takes the rest. "a$b$$c" gives four parts
        // with an empty third, which fromHex then refuses.
        parts.push_back(stored.substr(from, at - from));
        if (at == std::string_view::npos)
            break;
        from = at + 1;
    }
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    int iterations = 0;
    auto [end, ec] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The count is read from the stored text, so older hashes keep their own cost. A count below 1
    // is refused before derive.
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1)
        return false;
    auto salt = fromHex(parts[2]);
    auto expected = fromHex(parts[3]);
    if (!salt || !expected)
        return false;
    // The key is derived at the stored key's length, so both buffers have equal size and
    // CRYPTO_memcmp compares them in time that does not depend on where they differ.
    auto key = derive(password, salt->data(), salt->size(), iterations, expected->size());
    return CRYPTO_memcmp(key.data(), expected->data(), key.size()) == 0;
}

}  // namespace quendrix::service
