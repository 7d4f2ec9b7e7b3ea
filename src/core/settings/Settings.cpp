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

constexpr char webSection[] = "webserver";
constexpr char urlKey[] = "url";
constexpr char loginSection[] = "LOGCONFIG";
constexpr char userKey[] = "Uxm";
constexpr char passwordKey[] = "Umm";
constexpr char autosaveKey[] = "autosave";

// config.ini, which holds the password when no keyring takes it.
IniFile configFile()
{
    IniFile config(cfgfile);
    config.keepSecret(loginSection, passwordKey);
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
        storedText(config, loginSection, passwordKey, problems);
    CredentialStore* keyring = keyringSource();
    if (!keyring)
        return inFile.value_or("");
    if (!inFile)
        return keyring->lookup(config.path(), user).value_or("");
    // Left in the file by a run without a keyring: it moves to the keyring now.
    if (keyring->store(config.path(), user, *inFile)) {
        try {
            config.deleteKey(loginSection, passwordKey);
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
        const std::string url = IniFile(urlfile).readString(webSection, urlKey, weburl);
        if (!url.empty())
            configFile().writeString(webSection, urlKey, encryptText(url, appkey));
    }
    if (fileExists(cfgfile)) {
        IniFile config = configFile();
        if (config.readBool(loginSection, autosaveKey, false)) {
            result.remembered = true;
            result.user = storedText(config, loginSection, userKey, result.problems).value_or("");
            result.password = rememberedPassword(config, result.user, keyring, result.problems);
        }
        if (const auto url = storedText(config, webSection, urlKey, result.problems))
            weburl = *url;
    } else {
        configFile().writeString(webSection, urlKey, encryptText(weburl, appkey));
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
    config.writeString(loginSection, userKey, encryptText(user, appkey));
    if (keyring && keyring->store(cfgfile, user, password))
        config.deleteKey(loginSection, passwordKey);
    else
        config.writeString(loginSection, passwordKey, encryptText(password, appkey));
    config.writeBool(loginSection, autosaveKey, true);
}

}  // namespace quendrix
