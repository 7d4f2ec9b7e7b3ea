// Reading and writing the service URL and the remembered login in their files and the keyring.
#include "settings/Settings.h"

#include "settings/Locations.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "settings/CredentialStore.h"
#include "settings/IniFile.h"

namespace quendrix {

namespace {

constexpr char kWebSection[] = "webserver";
constexpr char kUrlKey[] = "url";
constexpr char kLoginSection[] = "LOGCONFIG";
constexpr char kUserKey[] = "Uxm";
constexpr char kPasswordKey[] = "Umm";
constexpr char kAutosaveKey[] = "autosave";

// config.ini, which holds the password when no keyring takes it.
IniFile configFile()
{
    IniFile config(cfgfile);
    config.keepSecret(kLoginSection, kPasswordKey);
    return config;
}

bool fileExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A stored value, decrypted. Nothing when it is absent or empty (decrypting nothing would
// give a few characters made from the key alone), or when it is not cipher text, which is
// reported and left in the file as it is.
std::optional<std::string> storedText(const IniFile& config, const char* section, const char* key,
                                      std::vector<std::string>& problems)
{
    const std::optional<std::string> stored = config.find(section, key);
    if (!stored || stored->empty())
        return std::nullopt;
    try {
        return decryptText(*stored, appkey);
    } catch (const EConvertError&) {
        problems.push_back("配置文件 " + displayPath(config.path()) + " 中 " + section + "/" + key +
                           " 的值不是有效的密文，已忽略。");
        return std::nullopt;
    }
}

// The keyring, asked for only when a remembered password is read: opening it costs a
// connection to the session bus, which a start without remembered credentials need not wait for.
using KeyringSource = std::function<CredentialStore*()>;

std::string rememberedPassword(IniFile& config, const std::string& user,
                               const KeyringSource& keyringSource,
                               std::vector<std::string>& problems)
{
    const std::optional<std::string> inFile =
        storedText(config, kLoginSection, kPasswordKey, problems);
    CredentialStore* keyring = keyringSource();
    if (!keyring)
        return inFile.value_or("");
    if (!inFile)
        return keyring->lookup(config.path(), user).value_or("");
    // Left in the file by a run without a keyring: it moves to the keyring now.
    if (keyring->store(config.path(), user, *inFile)) {
        try {
            config.deleteKey(kLoginSection, kPasswordKey);
        } catch (const IniError& error) {
            problems.push_back(error.what());
        }
    }
    return *inFile;
}

}  // namespace

std::string programFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string folder =
        error ? std::filesystem::current_path().string() : program.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void setpaths()
{
    const Locations where = currentLocations();
    prepareSettingsFolder(where);
    cfgfile = where.configFile;
    urlfile = where.urlFile;
}

namespace {

ConfigResult readconfigWith(const KeyringSource& keyring)
{
    ConfigResult result;
    if (fileExists(urlfile)) {
        const std::string url = IniFile(urlfile).readString(kWebSection, kUrlKey, weburl);
        if (!url.empty())
            configFile().writeString(kWebSection, kUrlKey, encryptText(url, appkey));
    }
    if (fileExists(cfgfile)) {
        IniFile config = configFile();
        if (config.readBool(kLoginSection, kAutosaveKey, false)) {
            result.remembered = true;
            result.user = storedText(config, kLoginSection, kUserKey, result.problems).value_or("");
            result.password = rememberedPassword(config, result.user, keyring, result.problems);
        }
        if (const auto url = storedText(config, kWebSection, kUrlKey, result.problems))
            weburl = *url;
    } else {
        configFile().writeString(kWebSection, kUrlKey, encryptText(weburl, appkey));
    }
    return result;
}

}  // namespace

ConfigResult readconfig()
{
    std::unique_ptr<CredentialStore> keyring;
    bool opened = false;
    return readconfigWith([&] {
        if (!opened) {
            keyring = CredentialStore::open();
            opened = true;
        }
        return keyring.get();
    });
}

ConfigResult readconfig(CredentialStore* keyring)
{
    return readconfigWith([keyring] { return keyring; });
}

void savelogin(const std::string& user, const std::string& password)
{
    savelogin(user, password, CredentialStore::open().get());
}

void savelogin(const std::string& user, const std::string& password, CredentialStore* keyring)
{
    IniFile config = configFile();
    config.writeString(kLoginSection, kUserKey, encryptText(user, appkey));
    if (keyring && keyring->store(cfgfile, user, password))
        config.deleteKey(kLoginSection, kPasswordKey);
    else
        config.writeString(kLoginSection, kPasswordKey, encryptText(password, appkey));
    config.writeBool(kLoginSection, kAutosaveKey, true);
}

}  // namespace quendrix
