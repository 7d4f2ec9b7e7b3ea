// The pieces tests write PNG files from, byte by byte, when a picture must be made that no
// encoder would write (cut, oversized, oddly chunked).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace quendrix::test {

inline void bigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift & 0xFF);
}

// Appends one chunk: length, type, data and the checksum over type and data.
inline void chunk(std::string& png, const std::string& type, const std::string& data)
{
    bigEndian(png, std::uint32_t(data.size()));
    const std::string body = type + data;
    png += body;
    bigEndian(png, std::uint32_t(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace quendrix::test
