// Salted PBKDF2-HMAC-SHA256 (OpenSSL). The stored form names its own iteration count, so
// the count can be raised later without invalidating older accounts:
//   pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, hex>
#pragma once

#include <string>
#include <string_view>

namespace quendrix::service {

// About 25 ms per hash on one core of the build machine: slow for a guesser, fast enough
// for fifty clients logging in at once on two cores.
inline constexpr int kPasswordIterations = 100000;

class PasswordHash {
public:
    static std::string make(std::string_view password, int iterations = kPasswordIterations);
    // False for a wrong password and for a stored text that is not of the form above.
    static bool verify(std::string_view password, std::string_view stored);
};

}  // namespace quendrix::service
