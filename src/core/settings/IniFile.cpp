// Profile files: parsing lines, finding sections and keys, and writing by the profile rules.
#include "settings/IniFile.h"

#include "settings/SafeFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quendrix {

namespace {

// The UTF-8 mark is skipped only when classifying the first line. It stays in that line's text, so
// it is written back unchanged.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

// How the file's text is stored: as bytes, or as UTF-16LE after a byte-order mark, which
// Notepad saves as "Unicode" and the profile functions read. Either way it is handled as
// UTF-8 and written back as it came.
enum class Encoding { bytes, utf16 };

// Encodes one code point without range checks. U+4E2D gives E4 B8 AD, and a lone surrogate such as
// D800 gives ED A0 80, which toUtf16 turns back into that unit.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A half of a surrogate pair found alone becomes the three bytes UTF-8 would give its code,
// so that a line nobody changes is written back exactly; an odd last byte is no character.
std::string fromUtf16(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(bytes[i]) |
                        static_cast<unsigned char>(bytes[i + 1]) << 8);
    };
    // The loop stops once fewer than two bytes remain, dropping an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high unit is joined only when a following unit exists and is low. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(text, c);
    }
    return text;
}

// The reverse of fromUtf16; a byte that starts no UTF-8 character becomes U+FFFD.
std::string toUtf16(std::string_view text)
{
    // decode chose UTF-16 only when this mark was present, so writing it back restores the file's
    // start.
    std::string bytes(kUtf16Bom);
    auto put = [&](char32_t unit) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Leads 0x80 to 0xC1 (continuation bytes and the overlong two-byte leads) and 0xF5 upward
        // get length 0, which marks them invalid.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        // A sequence cut short by the end of the text, or with a byte that is not 10xxxxxx, is not
        // whole.
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Three- and four-byte forms below their least value are overlong and rejected. Surrogate
        // values from ED A0..ED BF pass and are written as one unit, which round-trips fromUtf16's
        // lone halves.
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        // Only one byte is consumed, so decoding resynchronises at the next byte, and each bad
        // byte becomes its own U+FFFD.
        if (!whole || c < least || c > 0x10FFFF) {
            put(0xFFFD);
            ++i;
            continue;
        }
        // U+1F600 splits into D83D and DE00.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += length;
    }
    return bytes;
}

std::string decode(const std::string& bytes, Encoding& encoding)
{
    if (bytes.starts_with(kUtf16Bom)) {
        encoding = Encoding::utf16;
        return fromUtf16(std::string_view(bytes).substr(kUtf16Bom.size()));
    }
    encoding = Encoding::bytes;
    return bytes;
}

struct Line {
    std::string text;    // without its line ending
    std::string ending;  // "\n", "\r\n", or "" for a last line without one
};

enum class Kind { other, section, key };

struct Entry {
    Kind kind = Kind::other;
    std::string_view name;
    std::string_view value;
};

// '\n' is absent because splitLines never leaves it in a line. '\r' covers a stray carriage return
// that is not part of a CRLF.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Case is folded for ASCII letters only; other bytes, such as those of Chinese names, must match
// exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lowerA = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
        const auto lowerB = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] + 32) : b[i];
        if (lowerA != lowerB)
            return false;
    }
    return true;
}

// The name runs to the last ']', so "[a]b]" is section "a]b". A '[' line with no ']' falls through
// to key parsing. A key splits at the first '=', so "a=b=c" has value "b=c".
Entry classify(std::string_view text, bool firstLine)
{
    if (firstLine && text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    text = trim(text);
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos)
            return {Kind::section, trim(text.substr(1, close - 1)), {}};
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {Kind::key, trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

// An empty file gives no lines, and a final "\n" adds no empty last line. Each line keeps its own
// ending, so mixed endings survive a rewrite.
std::vector<Line> splitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t newline = bytes.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        const bool crlf = newline > start && bytes[newline - 1] == '\r';
        const std::size_t end = crlf ? newline - 1 : newline;
        lines.push_back({bytes.substr(start, end - start), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

// Where a key is: the first section of that name, and the first key of that name in it.
struct Location {
    std::optional<std::size_t> section;
    std::size_t sectionEnd = 0;  // the line after the section's last
    std::optional<std::size_t> key;
    std::string keyName;  // as the file spells it
    std::string value;
};

// Keys before the first matching section are ignored. Scanning stops at the next section header,
// so a later section of the same name is never searched here.
Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location where;
    where.sectionEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Entry entry = classify(lines[i].text, i == 0);
        if (entry.kind == Kind::section) {
            if (where.section) {
                where.sectionEnd = i;
                break;
            }
            if (sameName(entry.name, section))
                where.section = i;
        } else if (entry.kind == Kind::key && where.section && !where.key &&
                   sameName(entry.name, key)) {
            where.key = i;
            where.keyName = entry.name;
            where.value = entry.value;
        }
    }
    return where;
}

// A value in matching quotes loses them; at most kMaxValueLength bytes are read, and a
// character is never cut in two.
std::string readValue(std::string value)
{
    // Quotes are stripped only when the same quote opens and closes; a lone '"' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > IniFile::kMaxValueLength) {
        std::size_t end = IniFile::kMaxValueLength;
        // The byte at the limit is the first one dropped. If it is a continuation byte, the cut
        // moves back to its lead, so the whole character is excluded.
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            --end;
        value.resize(end);
    }
    return value;
}

std::vector<Line> linesForWrite(const std::string& path, Encoding& encoding)
{
    // A file that does not exist yet is written as bytes.
    encoding = Encoding::bytes;
    int error = 0;
    const std::optional<std::string> bytes = readBytes(path, error);
    if (!bytes) {
        if (error == ENOENT)
            return {};
        // Writing without what the file holds would lose it.
        throw IniError("无法读取设置文件 " + displayPath(path) + "，未写入：" + errorText(error));
    }
    return splitLines(decode(*bytes, encoding));
}

// The file's first ending sets the style of new lines; an empty file, or a single line without an
// ending, falls back to "\n".
std::string lineEnding(const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        if (!line.ending.empty())
            return line.ending;
    return "\n";
}

using Secrets = std::vector<std::pair<std::string, std::string>>;

// Any section of the name counts, not only the first that readers see: a value is on disk
// wherever it is.
bool holdsSecret(const std::vector<Line>& lines, const Secrets& secrets)
{
    // inSection follows every header, so a key under a repeated section of the name also counts.
    for (const auto& [section, key] : secrets) {
        bool inSection = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Entry entry = classify(lines[i].text, i == 0);
            if (entry.kind == Kind::section)
                inSection = sameName(entry.name, section);
            else if (entry.kind == Kind::key && inSection && sameName(entry.name, key))
                return true;
        }
    }
    return false;
}

void saveLines(const std::string& path, const std::vector<Line>& lines, Encoding encoding,
               const Secrets& secrets)
{
    std::string text;
    for (const Line& line : lines)
        text += line.text + line.ending;
    // replaceFile is told whether the text holds a kept secret key; the file is rewritten in the
    // encoding it was read in.
    replaceFile(path, encoding == Encoding::utf16 ? toUtf16(text) : text,
                holdsSecret(lines, secrets));
}

void checkName(std::string_view what, std::string_view text)
{
    // A line break in a section, key or value would start a new line in the file and could add
    // sections or keys nobody asked for.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(std::string(what) + " contains a line break");
}

}  // namespace

std::optional<long long> parseFlag(std::string_view value)
{
    int base = 10;
    // "0x" alone is too short for the hexadecimal branch; it is parsed as decimal and fails at
    // 'x'. A sign is accepted only in decimal.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        value.remove_prefix(2);
        base = 16;
    }
    bool negative = false;
    if (base == 10 && !value.empty() && (value[0] == '+' || value[0] == '-')) {
        negative = value[0] == '-';
        value.remove_prefix(1);
    }
    if (value.empty())
        return std::nullopt;
    long long number = 0;
    for (char c : value) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // The bound is checked after every digit, so number never exceeds a few digits past
        // 0xFFFFFFFF and long long cannot overflow.
        number = number * base + digit;
        // A 32-bit integer: up to FFFFFFFF in hexadecimal, the signed range in decimal.
        if (number > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL))
            return std::nullopt;
    }
    // Decimal allows 2147483648 inside the loop only so that "-2147483648" parses. Unsigned, that
    // value is rejected here; "0xFFFFFFFF" yields 4294967295.
    if (base == 10 && !negative && number > 2147483647LL)
        return std::nullopt;
    return negative ? -number : number;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    int error = 0;
    const std::optional<std::string> bytes = readBytes(m_path, error);
    // An unreadable file reads as a missing key; only writes report read failures.
    if (!bytes)
        return std::nullopt;
    Encoding encoding;
    const Location where = locate(splitLines(decode(*bytes, encoding)), section, key);
    if (!where.key)
        return std::nullopt;
    return readValue(where.value);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& fallback) const
{
    return find(section, key).value_or(fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const
{
    const std::optional<std::string> value = find(section, key);
    if (!value)
        return fallback;
    // A value that is not a number, such as "true" or "1.0", gives the fallback.
    const std::optional<long long> number = parseFlag(*value);
    return number ? *number != 0 : fallback;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // All three are checked before the file is read, so a rejected call leaves the file untouched.
    checkName("section", section);
    checkName("key", key);
    checkName("value", value);
    Encoding encoding;
    std::vector<Line> lines = linesForWrite(m_path, encoding);
    const std::string ending = lineEnding(lines);
    const Location where = locate(lines, section, key);

    if (where.key) {
        // The file's spelling of the key is kept, but spacing and quotes are not. "URL = 'x'"
        // becomes "URL=value".
        std::string text = where.keyName + "=" + std::string(value);
        // The file would come out as it is: nothing to write, nor to flush to disk, which
        // every start with a url.ini would otherwise do.
        if (lines[*where.key].text == text) {
            // Even with nothing to write, a file holding a kept secret still has restrictToOwner
            // applied to it.
            if (holdsSecret(lines, m_secrets))
                restrictToOwner(m_path);
            return;
        }
        lines[*where.key].text = std::move(text);
    } else if (where.section) {
        // After the section's last line that is not blank.
        std::size_t after = *where.section;
        // Inserting after the last non-blank line keeps blank lines that separate this section
        // from the next one below the new key.
        for (std::size_t i = after + 1; i < where.sectionEnd; ++i)
            if (!trim(lines[i].text).empty())
                after = i;
        // The section's last line may be the file's last line without an ending; it needs one
        // before a line follows it.
        if (lines[after].ending.empty())
            lines[after].ending = ending;
        lines.insert(lines.begin() + std::ptrdiff_t(after + 1),
                     Line{std::string(key) + "=" + std::string(value), ending});
    } else {
        // The old last line gets an ending, and a blank line separates the new section unless the
        // file already ends in one.
        if (!lines.empty()) {
            if (lines.back().ending.empty())
                lines.back().ending = ending;
            if (!trim(lines.back().text).empty())
                lines.push_back({"", ending});
        }
        lines.push_back({"[" + std::string(section) + "]", ending});
        lines.push_back({std::string(key) + "=" + std::string(value), ending});
    }
    saveLines(m_path, lines, encoding, m_secrets);
}

void IniFile::keepSecret(std::string section, std::string key)
{
    // Pairs are appended without checking for duplicates; a repeated pair changes nothing in
    // holdsSecret's answer.
    m_secrets.emplace_back(std::move(section), std::move(key));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    // "1" and "0" are what parseFlag reads back as true and false.
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key)
{
    // A missing file gives no lines, so no key is found and nothing is written.
    Encoding encoding;
    std::vector<Line> lines = linesForWrite(m_path, encoding);
    const Location where = locate(lines, section, key);
    if (!where.key)
        return;
    // Readers see only the first match; a later one left behind would take its place.
    for (std::size_t i = where.sectionEnd; i-- > *where.key;) {
        const Entry entry = classify(lines[i].text, i == 0);
        if (entry.kind == Kind::key && sameName(entry.name, key))
            lines.erase(lines.begin() + std::ptrdiff_t(i));
    }
    saveLines(m_path, lines, encoding, m_secrets);
}

}  // namespace quendrix
