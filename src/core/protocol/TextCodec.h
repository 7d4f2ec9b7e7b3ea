// Every text inside the program is UTF-8; the cipher carries UTF-16 code units.
// These are the only conversions between the two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrix {

// Invalid UTF-8 sequences become U+FFFD; code points above U+FFFF become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view text);

// Paired surrogates are joined; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Byte length of the text in the GB18030 code page, the length the input checks count
// (ASCII 1, a Chinese character 2). Characters GB18030 cannot hold count 4.
std::size_t gbkByteLength(std::string_view utf8);

}  // namespace quendrix
