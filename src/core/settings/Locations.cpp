// Where the client keeps and finds its files, portable or installed.
#include "settings/Locations.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "settings/IniError.h"
#include "settings/SafeFile.h"
#include "settings/Settings.h"

namespace quendrix {

namespace {

bool isFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

// "/usr/bin/" gives "/usr"; nothing unless the folder is a "bin" folder.
std::string prefixOf(const std::string& programFolder)
{
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.substr(slash + 1) != "bin")
        return {};
    return folder.substr(0, slash);
}

// The system's configuration folder for a prefix: /etc beside a /usr tree (also one staged
// under another root), else etc inside the prefix, as /opt and /usr/local trees keep it.
std::string systemConfigFolder(const std::string& prefix)
{
    constexpr std::string_view usr = "/usr";
    if (prefix.size() >= usr.size() && prefix.compare(prefix.size() - usr.size(), usr.size(), usr) == 0)
        return prefix.substr(0, prefix.size() - usr.size()) + "/etc";
    return prefix + "/etc";
}

// A relative folder would put the settings under wherever the program was started.
std::string userConfigFolder(const std::string& configHome)
{
    if (!configHome.empty() && configHome.front() == '/')
        return configHome;
    return std::string(g_get_home_dir()) + "/.config";
}

}  // namespace

Locations locationsFor(const std::string& programFolder, const std::string& configHome)
{
    Locations where;
    const std::string prefix = prefixOf(programFolder);
    const std::string shared = prefix + "/share/quendrix";
    if (prefix.empty() || !isFolder(shared)) {
        where.configFile = programFolder + "config.ini";
        where.urlFile = programFolder + "url.ini";
        where.skinFolder = programFolder + "skin";
        return where;
    }
    where.installed = true;
    where.settingsHome = userConfigFolder(configHome) + "/quendrix";
    where.configFile = where.settingsHome + "/config.ini";
    where.urlFile = where.settingsHome + "/url.ini";
    const std::string system = systemConfigFolder(prefix) + "/quendrix/url.ini";
    if (!isFile(where.urlFile) && isFile(system))
        where.urlFile = system;
    where.skinFolder = shared + "/skin";
    return where;
}

Locations currentLocations()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    return locationsFor(programFolder(), configHome ? configHome : "");
}

void prepareSettingsFolder(const Locations& locations)
{
    if (!locations.installed)
        return;
    // config.ini may hold the remembered password: the folder is the owner's alone.
    if (g_mkdir_with_parents(locations.settingsHome.c_str(), 0700) != 0) {
        throw IniError("无法创建设置文件夹 " + displayPath(locations.settingsHome) + "：" +
                       errorText(errno));
    }
    ::chmod(locations.settingsHome.c_str(), 0700);
}

}  // namespace quendrix
