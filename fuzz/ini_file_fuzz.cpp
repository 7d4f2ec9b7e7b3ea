// config.ini with any content. Reading never fails and reads at most 2047 bytes; the start-up
// reading of the settings leaves the file as it is; a write changes its own key only and
// leaves nothing beside the file.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "FuzzCheck.h"
#include "ServiceConfig.h"
#include "protocol/ck.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

// Each entry names a section and key of config.ini. Later checks pick entries by position: keys[0]
// is the url, keys[1] is Uxm and keys[2] is Umm.
struct Key {
    const char* section;
    const char* key;
};
// Reordering this list changes which values the write and delete checks compare, because they
// index keys[0], keys[1] and keys[2] directly.
constexpr Key keys[] = {
    {"webserver", "url"}, {"LOGCONFIG", "Uxm"}, {"LOGCONFIG", "Umm"}, {"LOGCONFIG", "autosave"}};

// A folder of its own, in memory where the system has one: every write is flushed to disk.
const std::filesystem::path& folder()
{
    // A static local builds the folder once per process, so every run reuses it. The atexit hook
    // removes the folder and everything in it when the fuzzer exits.
    static const std::filesystem::path path = [] {
        std::string pattern =
            std::filesystem::is_directory("/dev/shm")
                ? "/dev/shm/quendrix-fuzz-XXXXXX"
                : (std::filesystem::temp_directory_path() / "quendrix-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place and creates the folder. Without it no later check
        // could run, so failure aborts.
        require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return path;
}

// Reads the whole file in binary, so line endings in the fuzz data compare unchanged.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> valueOf(const IniFile& ini, const Key& key)
{
    return ini.find(key.section, key.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The fuzz data becomes all of config.ini, truncating the previous run's file. The inner scope
    // closes the stream before IniFile opens the path.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (folder() / "config.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    IniFile ini(path);
    // Any value that is found must fit the length limit. readBool runs on whatever text the key
    // holds, and its result goes unchecked.
    for (const Key& key : keys) {
        if (const auto value = valueOf(ini, key))
            require(value->size() <= IniFile::kMaxValueLength, "a value longer than 2047 bytes");
        ini.readBool(key.section, key.key, false);
    }
    // When parseFlag yields a value, it must fit 32 bits signed or unsigned, that is from
    // -2147483648 up to 0xFFFFFFFF.
    if (const auto flag = parseFlag(bytes))
        require(*flag >= -2147483648LL && *flag <= 0xFFFFFFFFLL, "a flag outside 32 bits");

    // Points the globals at this run's folder and resets weburl, so nothing from an earlier input
    // carries into readconfig.
    cfgfile = path;
    urlfile = (folder() / "url.ini").string();
    weburl = kDefaultWeburl;
    const ConfigResult config = readconfig(nullptr);
    // After readconfig, the file must still equal the fuzz data byte for byte.
    require(config.problems.size() <= 3, "one problem at most per stored value");
    require(contents(path) == bytes, "reading the settings changed config.ini");

    // The url and Umm values are captured before any write, so that the checks below can compare
    // against them.
    const auto url = valueOf(ini, keys[0]);
    const auto password = valueOf(ini, keys[2]);
    const std::string written = "0123456789ABCDEF";
    ini.writeString("LOGCONFIG", "Uxm", written);
    require(valueOf(ini, keys[1]) == written, "a written value reads back");
    require(valueOf(ini, keys[0]) == url && valueOf(ini, keys[2]) == password,
            "a write changed another key");
    ini.writeBool("LOGCONFIG", "autosave", true);
    require(ini.readBool("LOGCONFIG", "autosave", false), "a written flag reads back");
    ini.deleteKey("LOGCONFIG", "Umm");
    require(valueOf(ini, keys[0]) == url && valueOf(ini, keys[1]) == written,
            "deleting changed another key");

    // Only config.ini may sit in the folder. A temporary file left by a write, or a url.ini
    // created along the way, makes the count exceed one.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder()))
        ++entries;
    require(entries == 1, "a write left a file beside config.ini");
    return 0;
}
