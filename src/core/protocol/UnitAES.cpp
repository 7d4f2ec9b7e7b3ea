// The AES tables, rounds and key schedule, and the cipher's text framing.
#include "protocol/UnitAES.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "protocol/TextCodec.h"

namespace quendrix {

namespace {

// Multiplies by x in GF(2^8): a left shift, reduced with 0x1B (the AES polynomial without its
// dropped top bit) whenever bit 7 was set; e.g. 0x80 becomes 0x1B.
constexpr std::uint8_t xtime(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add product: for each set bit of b, the current multiple of a is XORed in, and a is
// doubled with xtime at every step; e.g. mul(s, 3) is s ^ xtime(s).
constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    for (; b != 0; b >>= 1, a = xtime(a)) {
        if (b & 1)
            product ^= a;
    }
    return product;
}

// S-boxes and round tables derived from GF(2^8) arithmetic at compile time, so no
// hand-copied table can carry a typo. te[k] / td[k] are the combined SubBytes+MixColumns
// / InvSubBytes+InvMixColumns column contributions of the byte in row k.
struct Tables {
    // sbox maps each byte through SubBytes; inv is its inverse permutation, filled by indexing
    // with the S-box value.
    std::array<std::uint8_t, 256> sbox{};
    std::array<std::uint8_t, 256> inv{};
    std::array<std::array<std::uint32_t, 256>, 4> te{};
    std::array<std::array<std::uint32_t, 256>, 4> td{};
};

constexpr Tables makeTables()
{
    Tables t;
    for (unsigned x = 0; x < 256; ++x) {
        std::uint8_t inverse = 0;  // x^254, the multiplicative inverse; 0 maps to 0
        if (x != 0) {
            std::uint8_t base = static_cast<std::uint8_t>(x);
            inverse = 1;
            // Square and multiply over the bits of 254 (binary 11111110): base runs through x,
            // x^2, x^4 and so on, and each set bit folds its power into inverse. Because x^255 is
            // 1 for nonzero x, x^254 is the inverse.
            for (unsigned e = 254; e != 0; e >>= 1, base = mul(base, base)) {
                if (e & 1)
                    inverse = mul(inverse, base);
            }
        }
        // The AES affine map: the inverse XORed with its rotations by one to four bits and the
        // constant 0x63, so x = 0 maps to 0x63.
        const std::uint8_t s = inverse ^ std::rotl(inverse, 1) ^ std::rotl(inverse, 2) ^
                               std::rotl(inverse, 3) ^ std::rotl(inverse, 4) ^ 0x63;
        t.sbox[x] = s;
        t.inv[s] = static_cast<std::uint8_t>(x);
    }
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t s = t.sbox[x];
        const std::uint8_t i = t.inv[x];
        // te packs 2s, s, s, 3s from the most significant byte down, the MixColumns column of a
        // byte s that sits in row 0; td packs 14i, 9i, 13i, 11i for the inverse.
        const std::uint32_t te = std::uint32_t{mul(s, 2)} << 24 | std::uint32_t{s} << 16 |
                                 std::uint32_t{s} << 8 | mul(s, 3);
        const std::uint32_t td = std::uint32_t{mul(i, 14)} << 24 | std::uint32_t{mul(i, 9)} << 16 |
                                 std::uint32_t{mul(i, 13)} << 8 | mul(i, 11);
        for (int k = 0; k < 4; ++k) {
            // Rotating right by 8k moves that column to suit a byte from row k, so table k serves
            // the state byte read from row k.
            t.te[k][x] = std::rotr(te, 8 * k);
            t.td[k][x] = std::rotr(td, 8 * k);
        }
    }
    return t;
}

alignas(64) constexpr Tables kTables = makeTables();
constexpr const auto& kSbox = kTables.sbox;
constexpr const auto& kInvSbox = kTables.inv;
constexpr const auto& kTe0 = kTables.te[0];
constexpr const auto& kTe1 = kTables.te[1];
constexpr const auto& kTe2 = kTables.te[2];
constexpr const auto& kTe3 = kTables.te[3];
constexpr const auto& kTd0 = kTables.td[0];
constexpr const auto& kTd1 = kTables.td[1];
constexpr const auto& kTd2 = kTables.td[2];
constexpr const auto& kTd3 = kTables.td[3];

// Indexed by i / Nk, which starts at 1, so entry 0 is never read; 128-bit keys reach entry 10,
// 192-bit keys entry 8 and 256-bit keys entry 7.
constexpr std::uint8_t kRcon[11] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10,
                                   0x20, 0x40, 0x80, 0x1B, 0x36};

// Row 0 is the most significant byte of a column word, row 3 the least.
inline std::uint32_t byteOf(std::uint32_t word, int row)
{
    return (word >> (24 - 8 * row)) & 0xFF;
}

inline std::uint32_t subWord(std::uint32_t w)
{
    return std::uint32_t{kSbox[w >> 24]} << 24 | std::uint32_t{kSbox[(w >> 16) & 0xFF]} << 16 |
           std::uint32_t{kSbox[(w >> 8) & 0xFF]} << 8 | kSbox[w & 0xFF];
}

// A code unit as it lies in the byte image: low byte first.
inline std::uint32_t lowFirst(std::uint32_t unit)
{
    // Swaps the two bytes of a 16-bit unit, e.g. 0x1234 becomes 0x3412; applied twice it gives the
    // unit back, so packing and unpacking use the same function.
    return ((unit & 0xFF) << 8) | (unit >> 8);
}

// Digit values for ASCII 0-9, A-F and a-f; every other entry stays -1.
constexpr std::array<std::int8_t, 128> kHexValues = [] {
    std::array<std::int8_t, 128> v{};
    v.fill(-1);
    for (int d = 0; d < 10; ++d)
        v['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        v['A' + d] = static_cast<std::int8_t>(10 + d);
        v['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return v;
}();

// Negative for anything but a hexadecimal digit.
inline int hexValue(char16_t c)
{
    // Units of 128 and above are never looked up, so any char16_t is a valid argument.
    return c < 128 ? kHexValues[c] : -1;
}

constexpr std::array<std::array<char16_t, 2>, 256> kHexPairs = [] {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::array<std::array<char16_t, 2>, 256> p{};
    for (unsigned b = 0; b < 256; ++b)
        p[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
    return p;
}();

// Builds only the error text: the first bad pair of the 32-unit piece is named by its 1-based
// position in the whole cipher text, e.g. a bad pair at offset 4 of the second piece is reported
// at position 37.
[[noreturn]] void throwBadPair(std::u16string_view hex, std::size_t pieceStart)
{
    std::u16string_view piece = hex.substr(pieceStart, 32);
    // A last odd unit of a piece is never checked, as HexToBlock reads whole pairs only.
    for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
        if (hexValue(piece[i]) < 0 || hexValue(piece[i + 1]) < 0) {
            throw EConvertError("'" + utf16ToUtf8(piece.substr(i, 2)) + "' at position " +
                                std::to_string(pieceStart + i + 1) +
                                " is not a pair of hexadecimal digits");
        }
    }
    throw EConvertError("not a pair of hexadecimal digits");
}

// Byte 4c+r of a block is row r of column c, the AES column-major order; bytesToColumns does the
// reverse.
TAes::Block columnsToBytes(const std::array<std::uint32_t, 4>& s)
{
    TAes::Block out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = static_cast<std::uint8_t>(byteOf(s[c], r));
    }
    return out;
}

std::array<std::uint32_t, 4> bytesToColumns(const TAes::Block& in)
{
    std::array<std::uint32_t, 4> s;
    for (int c = 0; c < 4; ++c) {
        s[c] = std::uint32_t{in[4 * c]} << 24 | std::uint32_t{in[4 * c + 1]} << 16 |
               std::uint32_t{in[4 * c + 2]} << 8 | in[4 * c + 3];
    }
    return s;
}

}  // namespace

// Nb is always 4; any key size but 192 and 256 gets the 128-bit parameters Nk 4 and Nr 10.
void TAes::SetKeySize(std::int32_t keybits)
{
    Nb = 4;
    switch (keybits) {
        case 192:
            Nk = 6;
            Nr = 12;
            break;
        case 256:
            Nk = 8;
            Nr = 14;
            break;
        default:
            Nk = 4;
            Nr = 10;
            break;
    }
}

// Each key unit gives only its low byte, so a non-ASCII unit loses its high byte; a key shorter
// than 4*Nk units is padded with zero bytes and a longer one is cut. SetKeySize must come first,
// since Nk sets how much is read.
void TAes::SetKey(std::u16string_view keytext)
{
    Key.fill(0);
    const std::size_t m = std::min<std::size_t>(4u * Nk, keytext.size());
    for (std::size_t i = 0; i < m; ++i)
        Key[i] = static_cast<std::uint8_t>(keytext[i] & 0xFF);
    KeyExpansion();
}

void TAes::KeyExpansion()
{
    const unsigned nk = Nk;
    // Nb*(Nr+1) words: 44, 52 or 60 for 128, 192 and 256 bits; the array holds the largest case.
    const unsigned words = Nb * (Nr + 1u);
    std::array<std::uint32_t, 60> w{};
    for (unsigned i = 0; i < nk; ++i) {
        w[i] = std::uint32_t{Key[4 * i]} << 24 | std::uint32_t{Key[4 * i + 1]} << 16 |
               std::uint32_t{Key[4 * i + 2]} << 8 | Key[4 * i + 3];
    }
    for (unsigned i = nk; i < words; ++i) {
        std::uint32_t temp = w[i - 1];
        // At the start of each Nk-word group the previous word is rotated one byte left,
        // substituted and given the round constant in its top byte; only 256-bit keys also
        // substitute the word at i % 8 == 4.
        if (i % nk == 0)
            temp = subWord(std::rotl(temp, 8)) ^ (std::uint32_t{kRcon[i / nk]} << 24);
        else if (nk > 6 && i % nk == 4)
            temp = subWord(temp);
        w[i] = w[i - nk] ^ temp;
    }
    // Words past the schedule in use are zero, so nothing of an earlier, longer key stays.
    for (unsigned i = 0; i < w.size(); ++i) {
        for (int b = 0; b < 4; ++b)
            ExpandedKey[i][b] = static_cast<std::uint8_t>(byteOf(w[i], b));
    }
}

// Repacks each four-byte row of ExpandedKey into one word, byte 0 on top, the layout the column
// rounds use.
void TAes::EncryptionKeys(RoundKeys& rk) const
{
    for (unsigned i = 0; i < rk.size(); ++i) {
        const auto& word = ExpandedKey[i];
        rk[i] = std::uint32_t{word[0]} << 24 | std::uint32_t{word[1]} << 16 |
                std::uint32_t{word[2]} << 8 | word[3];
    }
}

// Round keys of the equivalent inverse cipher: the encryption keys in reverse round order, each
// inner one passed through InvMixColumns, so DecryptColumns can run table rounds shaped like
// encryption's.
void TAes::DecryptionKeys(RoundKeys& rk) const
{
    RoundKeys w;
    EncryptionKeys(w);
    const unsigned nr = Nr;
    for (unsigned c = 0; c < 4; ++c) {
        // The outer two round keys are only swapped, since the first and last AddRoundKey of
        // decryption have no InvMixColumns beside them.
        rk[c] = w[4 * nr + c];
        rk[4 * nr + c] = w[c];
    }
    for (unsigned r = 1; r < nr; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            const std::uint32_t x = w[4 * (nr - r) + c];
            // InvMixColumns alone: the tables' InvSubBytes is undone by SubBytes first.
            rk[4 * r + c] = kTd0[kSbox[x >> 24]] ^ kTd1[kSbox[(x >> 16) & 0xFF]] ^
                            kTd2[kSbox[(x >> 8) & 0xFF]] ^ kTd3[kSbox[x & 0xFF]];
        }
    }
}

// Each of the Nr-1 full rounds does one table lookup per byte, merging SubBytes, ShiftRows,
// MixColumns and AddRoundKey; the last round uses the plain S-box, having no MixColumns.
void TAes::EncryptColumns(const RoundKeys& rk, Columns& s)
{
    const std::uint32_t* k = rk.data();
    std::uint32_t s0 = s[0] ^ k[0], s1 = s[1] ^ k[1], s2 = s[2] ^ k[2], s3 = s[3] ^ k[3];
    for (unsigned round = 1, nr = Nr; round < nr; ++round) {
        k += 4;
        // ShiftRows lies in where each row is read: output column c takes row r from column (c +
        // r) mod 4.
        const std::uint32_t t0 =
            kTe0[s0 >> 24] ^ kTe1[(s1 >> 16) & 0xFF] ^ kTe2[(s2 >> 8) & 0xFF] ^ kTe3[s3 & 0xFF] ^ k[0];
        const std::uint32_t t1 =
            kTe0[s1 >> 24] ^ kTe1[(s2 >> 16) & 0xFF] ^ kTe2[(s3 >> 8) & 0xFF] ^ kTe3[s0 & 0xFF] ^ k[1];
        const std::uint32_t t2 =
            kTe0[s2 >> 24] ^ kTe1[(s3 >> 16) & 0xFF] ^ kTe2[(s0 >> 8) & 0xFF] ^ kTe3[s1 & 0xFF] ^ k[2];
        const std::uint32_t t3 =
            kTe0[s3 >> 24] ^ kTe1[(s0 >> 16) & 0xFF] ^ kTe2[(s1 >> 8) & 0xFF] ^ kTe3[s2 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    k += 4;
    // One column of the final round from the S-box values of row r of the given columns: the same
    // ShiftRows pattern without the mixing.
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t{kSbox[a >> 24]} << 24 | std::uint32_t{kSbox[(b >> 16) & 0xFF]} << 16 |
               std::uint32_t{kSbox[(c >> 8) & 0xFF]} << 8 | kSbox[d & 0xFF];
    };
    s[0] = last(s0, s1, s2, s3) ^ k[0];
    s[1] = last(s1, s2, s3, s0) ^ k[1];
    s[2] = last(s2, s3, s0, s1) ^ k[2];
    s[3] = last(s3, s0, s1, s2) ^ k[3];
    // After every block the result is also left in State, indexed row then column.
    KeepState(s);
}

void TAes::DecryptColumns(const RoundKeys& rk, Columns& s)
{
    const std::uint32_t* k = rk.data();
    std::uint32_t s0 = s[0] ^ k[0], s1 = s[1] ^ k[1], s2 = s[2] ^ k[2], s3 = s[3] ^ k[3];
    for (unsigned round = 1, nr = Nr; round < nr; ++round) {
        k += 4;
        // Inverse ShiftRows reads row r from column (c - r) mod 4, so the columns run the other
        // way.
        const std::uint32_t t0 =
            kTd0[s0 >> 24] ^ kTd1[(s3 >> 16) & 0xFF] ^ kTd2[(s2 >> 8) & 0xFF] ^ kTd3[s1 & 0xFF] ^ k[0];
        const std::uint32_t t1 =
            kTd0[s1 >> 24] ^ kTd1[(s0 >> 16) & 0xFF] ^ kTd2[(s3 >> 8) & 0xFF] ^ kTd3[s2 & 0xFF] ^ k[1];
        const std::uint32_t t2 =
            kTd0[s2 >> 24] ^ kTd1[(s1 >> 16) & 0xFF] ^ kTd2[(s0 >> 8) & 0xFF] ^ kTd3[s3 & 0xFF] ^ k[2];
        const std::uint32_t t3 =
            kTd0[s3 >> 24] ^ kTd1[(s2 >> 16) & 0xFF] ^ kTd2[(s1 >> 8) & 0xFF] ^ kTd3[s0 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    k += 4;
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t{kInvSbox[a >> 24]} << 24 |
               std::uint32_t{kInvSbox[(b >> 16) & 0xFF]} << 16 |
               std::uint32_t{kInvSbox[(c >> 8) & 0xFF]} << 8 | kInvSbox[d & 0xFF];
    };
    s[0] = last(s0, s3, s2, s1) ^ k[0];
    s[1] = last(s1, s0, s3, s2) ^ k[1];
    s[2] = last(s2, s1, s0, s3) ^ k[2];
    s[3] = last(s3, s2, s1, s0) ^ k[3];
    KeepState(s);
}

void TAes::KeepState(const Columns& s)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            State[r][c] = static_cast<std::uint8_t>(byteOf(s[c], r));
    }
}

void TAes::EncryptBlock(const Block& in, Block& out)
{
    // SetKeySize always leaves one of these three, so any other Nr means it has not run.
    if (Nr != 10 && Nr != 12 && Nr != 14)
        throw std::logic_error("TAes: SetKeySize and SetKey come before a block");
    RoundKeys rk;
    EncryptionKeys(rk);
    Columns s = bytesToColumns(in);
    EncryptColumns(rk, s);
    out = columnsToBytes(s);
}

void TAes::DecryptBlock(const Block& in, Block& out)
{
    if (Nr != 10 && Nr != 12 && Nr != 14)
        throw std::logic_error("TAes: SetKeySize and SetKey come before a block");
    RoundKeys rk;
    DecryptionKeys(rk);
    Columns s = bytesToColumns(in);
    DecryptColumns(rk, s);
    out = columnsToBytes(s);
}

// Frames text into block j. Block 0 carries the length n in the top half of column 0, then units 0
// to 6; block j of 1 or more carries units 8j-1 to 8j+6, e.g. block 1 units 7 to 14. Units past n
// are zero, and each unit goes in low byte first.
void TAes::TextToBlock(std::u16string_view text, std::size_t j, Columns& out)
{
    const std::size_t n = text.size();
    const char16_t* u = text.data();
    if (j == 0) {
        auto unit = [&](std::size_t k) -> std::uint32_t { return k < n ? lowFirst(u[k]) : 0; };
        out[0] = static_cast<std::uint32_t>(n) << 16 | unit(0);
        out[1] = unit(1) << 16 | unit(2);
        out[2] = unit(3) << 16 | unit(4);
        out[3] = unit(5) << 16 | unit(6);
        return;
    }
    const std::size_t base = 8 * j - 1;
    // All eight units exist, so they are read without the per-unit bound check.
    if (base + 8 <= n) {
        u += base;
        for (int c = 0; c < 4; ++c)
            out[c] = lowFirst(u[2 * c]) << 16 | lowFirst(u[2 * c + 1]);
        return;
    }
    auto unit = [&](std::size_t k) -> std::uint32_t { return k < n ? lowFirst(u[k]) : 0; };
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = unit(base + 2 * c) << 16 | unit(base + 2 * c + 1);
}

// Decodes up to 16 hex pairs into one block, row by row per column as BlockToHex writes them;
// pairs a short piece lacks stay zero bytes. Returns false if any digit is not hexadecimal.
bool TAes::HexToBlock(std::u16string_view piece, Columns& out)
{
    std::uint8_t bytes[16] = {};
    const std::size_t pairs = std::min<std::size_t>(piece.size() / 2, 16);
    int bad = 0;
    for (std::size_t p = 0; p < pairs; ++p) {
        const int high = hexValue(piece[2 * p]);
        const int low = hexValue(piece[2 * p + 1]);
        // A bad digit is -1, and OR with -1 stays negative, so one bad digit anywhere makes bad
        // negative; the loop never stops early.
        bad |= high | low;
        bytes[p] = static_cast<std::uint8_t>(high << 4 | low);
    }
    for (int c = 0; c < 4; ++c) {
        out[c] = std::uint32_t{bytes[4 * c]} << 24 | std::uint32_t{bytes[4 * c + 1]} << 16 |
                 std::uint32_t{bytes[4 * c + 2]} << 8 | bytes[4 * c + 3];
    }
    return bad >= 0;
}

// Writes exactly 32 uppercase hex units, two per byte, rows in order within each column; out needs
// room for all 32.
void TAes::BlockToHex(const Columns& block, char16_t* out)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r, out += 2)
            std::memcpy(out, kHexPairs[byteOf(block[c], r)].data(), 2 * sizeof(char16_t));
    }
}

// Unit k of a block is the top half of column k/2 for even k and the bottom half for odd k,
// byte-swapped back; DecryptText starts block 0 at 1 to skip the length.
void TAes::BlockToText(const Columns& block, std::size_t first, std::size_t count, char16_t* out)
{
    for (std::size_t k = first; k < first + count; ++k) {
        const std::uint32_t word = block[k / 2];
        *out++ = static_cast<char16_t>(lowFirst(k % 2 ? word & 0xFFFF : word >> 16));
    }
}

// Each block is encrypted on its own with the same round keys; the hex is 32 units per block, e.g.
// 8 code units give 2 blocks and 64 hex units.
std::u16string TAes::EncryptText(std::u16string_view text, std::u16string_view keytext,
                                 std::int32_t keybits)
{
    // The length travels in 16 bits of block 0, so 65535 units is the most it can carry.
    if (text.size() > 0xFFFF)
        throw std::length_error("EncryptText: more than 65535 code units");
    SetKeySize(keybits);
    SetKey(keytext);
    RoundKeys rk;
    EncryptionKeys(rk);

    // The framed image has ceil((n+1)/8) blocks: the length takes the room of one unit.
    const std::size_t blocks = text.size() / 8 + 1;
    std::u16string result(32 * blocks, u'0');
    Columns s;
    for (std::size_t j = 0; j < blocks; ++j) {
        TextToBlock(text, j, s);
        EncryptColumns(rk, s);
        BlockToHex(s, result.data() + 32 * j);
    }
    return result;
}

// Reverses EncryptText for the same key and key size; a non-hex pair throws EConvertError, which
// the reply handlers in Exchanges turn into a failed outcome.
std::u16string TAes::DecryptText(std::u16string_view hex, std::u16string_view keytext,
                                 std::int32_t keybits)
{
    SetKeySize(keybits);
    SetKey(keytext);
    RoundKeys rk;
    DecryptionKeys(rk);

    // The first piece is decoded even when the cipher text is empty.
    const std::size_t pieces = hex.size() <= 32 ? 1 : (hex.size() + 31) / 32;
    // pieces counts 32-unit pieces, a shorter tail included and zero-padded: 64 units give 2
    // pieces, 65 give 3.
    Columns s;
    if (!HexToBlock(hex.substr(0, 32), s))
        throwBadPair(hex, 0);
    DecryptColumns(rk, s);
    // The length comes from the decrypted block, not from the size of the hex, and is used only up
    // to the units the pieces hold.
    const std::size_t length = s[0] >> 16;
    // Block 0 holds 7 text units and each later piece 8, e.g. 3 pieces hold 23.
    const std::size_t decoded = 7 + 8 * (pieces - 1);
    const std::size_t wanted = std::min(length, decoded);

    std::u16string result(wanted, u'\0');
    // E.g. length 10 with 2 pieces: 7 units come from block 0, then 3 from block 1.
    std::size_t have = std::min<std::size_t>(7, wanted);
    BlockToText(s, 1, have, result.data());
    // Every piece is still decoded and checked for bad pairs once wanted is reached, with take
    // then 0; as have never passes wanted, wanted - have cannot wrap.
    for (std::size_t p = 1; p < pieces; ++p) {
        if (!HexToBlock(hex.substr(32 * p, 32), s))
            throwBadPair(hex, 32 * p);
        DecryptColumns(rk, s);
        // Units past the length are decrypted but dropped: the result is cut to it.
        const std::size_t take = std::min<std::size_t>(8, wanted - have);
        BlockToText(s, 0, take, result.data() + have);
        have += take;
    }
    return result;
}

// The key is used as 128 bits, so only the low bytes of its first 16 UTF-16 units count.
std::string encryptText(std::string_view text, std::string_view keytext)
{
    TAes aes;
    const std::u16string hex = aes.EncryptText(utf8ToUtf16(text), utf8ToUtf16(keytext), 128);
    // Each hex unit is narrowed to one char, which holds since the result is only 0-9 and A-F.
    return std::string(hex.begin(), hex.end());  // hexadecimal digits only
}

std::string decryptText(std::string_view hex, std::string_view keytext)
{
    TAes aes;
    // A non-ASCII byte in hex becomes a non-hex unit and makes DecryptText throw; the decrypted
    // units go back to UTF-8, any lone surrogate becoming U+FFFD.
    return utf16ToUtf8(aes.DecryptText(utf8ToUtf16(hex), utf8ToUtf16(keytext), 128));
}

}  // namespace quendrix
