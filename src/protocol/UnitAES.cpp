/*
 * Every entry point of the cipher, both TAes text methods and the free UTF-8 forms, throws
 * std::logic_error on each call without touching the object's key or state.
 */
#include "protocol/UnitAES.h"

namespace quendrix {

std::u16string TAes::EncryptText(std::u16string_view, std::u16string_view, std::int32_t)
{
    throw std::logic_error("not built yet");
}
std::u16string TAes::DecryptText(std::u16string_view, std::u16string_view, std::int32_t)
{
    throw std::logic_error("not built yet");
}
std::string encryptText(std::string_view, std::string_view) { throw std::logic_error("not built yet"); }
std::string decryptText(std::string_view, std::string_view) { throw std::logic_error("not built yet"); }

}  // namespace quendrix
