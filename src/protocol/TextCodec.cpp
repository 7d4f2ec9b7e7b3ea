/*
 * utf8ToUtf16, utf16ToUtf8 and gbkByteLength each throw std::logic_error on every call, so callers
 * see that exception whatever text they pass.
 */
#include "protocol/TextCodec.h"

#include <stdexcept>

namespace quendrix {

std::u16string utf8ToUtf16(std::string_view) { throw std::logic_error("not built yet"); }
std::string utf16ToUtf8(std::u16string_view) { throw std::logic_error("not built yet"); }
std::size_t gbkByteLength(std::string_view) { throw std::logic_error("not built yet"); }

}  // namespace quendrix
