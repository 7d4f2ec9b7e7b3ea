// The text cipher: AES (FIPS-197) in electronic codebook mode over a length-prefixed
// UTF-16 image of a text, written as upper-case hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendrix {

// Raised by DecryptText on a digit pair that is not hexadecimal.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAes {
public:
    using Block = std::array<std::uint8_t, 16>;

    // Never fails for texts of at most 65535 code units.
    std::u16string EncryptText(std::u16string_view text, std::u16string_view keytext,
                               std::int32_t keybits);
    // Throws EConvertError on a pair of characters that is not two hexadecimal digits.
    std::u16string DecryptText(std::u16string_view hex, std::u16string_view keytext,
                               std::int32_t keybits);

    // The block cipher itself, public so that it can be checked against published vectors.
    void SetKeySize(std::int32_t keybits);
    void SetKey(std::u16string_view keytext);
    void EncryptBlock(const Block& in, Block& out);
    void DecryptBlock(const Block& in, Block& out);

    std::uint8_t Nb = 0;
    std::uint8_t Nk = 0;
    std::uint8_t Nr = 0;
    std::array<std::uint8_t, 32> Key{};
    std::array<std::array<std::uint8_t, 4>, 60> ExpandedKey{};
    std::uint8_t State[4][4]{};

private:
    void KeyExpansion();
    static std::u16string TextToHex(std::u16string_view text);
    static void HexToBlock(std::u16string_view piece, Block& out);
    static std::u16string BlockToHex(const Block& block);
    static std::u16string BlockToText(const Block& block);
};

// The form every caller uses: UTF-8 texts, key size 128, a cipher object per call.
std::string encryptText(std::string_view text, std::string_view keytext);
std::string decryptText(std::string_view hex, std::string_view keytext);  // EConvertError

}  // namespace quendrix
