// A profile ("ini") file read and written by the rules of the Windows profile functions:
// names match without regard to case, a default only for what is absent, values read up to
// 2047 characters, flags in decimal or 0x hexadecimal. The file is read anew for every read
// and replaced as a whole for every write, so that a failed write leaves the old file. A file
// in UTF-16LE with a byte-order mark is read as the profile functions read it and stays so.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/IniError.h"
#include "settings/SafeFile.h"

namespace quendrix {

class IniFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit IniFile(std::string path) : m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

    // The value, or nothing when the file, the section or the key is absent.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& fallback) const;
    // Nonzero is true; a value that is not a number gives the fallback.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // Each throws IniError and leaves the file as it was when it cannot write. The first
    // write creates the file and the section; everything else in the file stays. A write
    // that would leave the file as it is does not touch it.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Every match of the key in the section, not only the one readers see.
    void deleteKey(std::string_view section, std::string_view key);

    // A key whose value is a secret: every write, even one that changes nothing, leaves a file
    // that holds it readable and writable by its owner only, whatever mode the file had.
    void keepSecret(std::string section, std::string key);

private:
    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_secrets;  // section and key
};

// A flag value as the profile functions read it: "0x"/"0X" and hexadecimal digits when longer
// than two characters, else a decimal number; nothing when it is not a number.
std::optional<long long> parseFlag(std::string_view value);

}  // namespace quendrix
