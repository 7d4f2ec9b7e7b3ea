// The text cipher: AES (FIPS-197) in electronic codebook mode over a length-prefixed
// UTF-16 image of a text, written as upper-case hexadecimal.
#pragma once

#include <array>
#include <cstddef>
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

    // Never fails for texts of at most 65535 code units; the 16-bit length cannot carry a
    // longer one, which raises std::length_error.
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
    // Inside the text operations a block travels as its four columns, each a big-endian
    // word, which is what the table-driven rounds work on.
    using Columns = std::array<std::uint32_t, 4>;
    using RoundKeys = std::array<std::uint32_t, 60>;

    void KeyExpansion();
    void EncryptionKeys(RoundKeys& rk) const;
    // Round keys of the equivalent inverse cipher: same result, same table-driven rounds.
    void DecryptionKeys(RoundKeys& rk) const;
    void EncryptColumns(const RoundKeys& rk, Columns& s);
    void DecryptColumns(const RoundKeys& rk, Columns& s);
    void KeepState(const Columns& s);

    // Block j of the framed byte image of the text (length, code units, zero fill).
    static void TextToBlock(std::u16string_view text, std::size_t j, Columns& out);
    // False when a digit pair is not hexadecimal; then out is undefined.
    static bool HexToBlock(std::u16string_view piece, Columns& out);
    static void BlockToHex(const Columns& block, char16_t* out);
    // Code units first .. first+count-1 of the block (at most 8), low byte first.
    static void BlockToText(const Columns& block, std::size_t first, std::size_t count,
                            char16_t* out);
};

// The form every caller uses: UTF-8 texts, key size 128, a cipher object per call.
std::string encryptText(std::string_view text, std::string_view keytext);
std::string decryptText(std::string_view hex, std::string_view keytext);  // EConvertError

}  // namespace quendrix
