// MD5 (RFC 1321), used only for the machine identifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrix {

using TDigest = std::array<std::uint8_t, 16>;

TDigest md5text(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string digesthex(const TDigest& digest);

}  // namespace quendrix
