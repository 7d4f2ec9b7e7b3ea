// The text cipher on any input: DecryptText raises only its conversion error, and only for a
// digit pair that is not hexadecimal; it never yields more than the pieces hold. Any text
// comes back from its own encryption.
#include <algorithm>

#include "FuzzCheck.h"
#include "protocol/UnitAES.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

constexpr std::int32_t keySizes[] = {128, 192, 256, 0, -1, 100, 512};

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Two bytes per code unit, so that units above U+00FF come in too.
std::u16string units(std::string_view bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
    return text;
}

// One byte per code unit, as hexadecimal cipher text arrives.
std::u16string widened(std::string_view bytes)
{
    return std::u16string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t mode = input.byte();
    const std::int32_t keybits = keySizes[mode % std::size(keySizes)];
    const std::u16string key = units(input.bytes(input.byte() % 48));
    const std::u16string hex = (mode & 0x80) ? units(input.rest()) : widened(input.rest());

    TAes aes;
    bool wholePairsHex = true;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        wholePairsHex = wholePairsHex && isHexDigit(hex[i]) && isHexDigit(hex[i + 1]);
    // A piece boundary falls between pairs, since pieces have 32 digits.
    try {
        const std::u16string text = aes.DecryptText(hex, key, keybits);
        require(wholePairsHex, "a pair that is not hexadecimal was read");
        const std::size_t pieces = std::max<std::size_t>(1, (hex.size() + 31) / 32);
        require(text.size() <= 7 + 8 * (pieces - 1), "more code units than the pieces hold");
        require(text.size() <= 0xFFFF, "more code units than the length field counts");
    } catch (const EConvertError&) {
        require(!wholePairsHex, "a conversion error for hexadecimal cipher text");
    }

    // The data as a text: encryption is undone by decryption under the same key.
    const std::u16string text = units(input.rest());
    const std::u16string cipher = aes.EncryptText(text, key, keybits);
    require(cipher.size() == 32 * ((text.size() + 1 + 7) / 8), "cipher text length");
    require(std::all_of(cipher.begin(), cipher.end(),
                        [](char16_t c) { return isHexDigit(c) && !(c >= u'a' && c <= u'f'); }),
            "cipher text is upper-case hexadecimal");
    require(aes.DecryptText(cipher, key, keybits) == text, "decryption undoes encryption");

    // The UTF-8 form every caller uses.
    try {
        decryptText(input.rest(), std::string(input.rest().substr(0, 10)));
    } catch (const EConvertError&) {
    }
    return 0;
}
