// Where the client keeps and finds its files: beside the program file when it runs from a
// folder of its own, in the user's and the system's folders when it is installed.
#pragma once

#include <string>

namespace quendrix {

struct Locations {
    // The program file lies in a "bin" folder with "../share/quendrix/" beside it.
    bool installed = false;
    std::string configFile;    // config.ini, written by the client
    std::string urlFile;       // the url.ini that counts; it need not exist
    std::string skinFolder;    // the skin when the current folder has none
    std::string settingsHome;  // the user's own folder of config.ini when installed, else ""
};

// The places for a program file in programFolder (with its trailing "/"), configHome being
// the value of $XDG_CONFIG_HOME ("" when unset). Installed: config.ini in configHome/quendrix/,
// where a configHome that is empty or relative counts as ~/.config, as the XDG rules say;
// url.ini from that folder when there is one, else quendrix/url.ini under the system's
// configuration folder (/etc for a /usr install), else that of the user's folder; the skin
// in ../share/quendrix/skin. Otherwise everything beside the program file, as it always was.
Locations locationsFor(const std::string& programFolder, const std::string& configHome);

// The places of the running program, from its file's real path and the environment.
Locations currentLocations();

// Makes the user's settings folder of an installed client, readable by its owner only, and
// tightens one that exists. Does nothing for a client run from its own folder. Throws IniError
// naming the folder when it cannot be made.
void prepareSettingsFolder(const Locations& locations);

}  // namespace quendrix
