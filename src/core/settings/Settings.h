// config.ini and url.ini: the service base URL and the remembered login. They lie beside the
// program file, or in the user's and the system's folders once installed (settings/Locations).
#pragma once

#include <string>
#include <vector>

namespace quendrix {

class CredentialStore;

// The folder of the running program file, with its trailing "/".
std::string programFolder();
// Sets cfgfile and urlfile to the files that count for the running program, and makes the
// user's settings folder of an installed client. Throws IniError when it cannot be made.
void setpaths();

// What the login window applies after readconfig.
struct ConfigResult {
    bool remembered = false;  // tick the remember box and fill both fields
    std::string user;
    std::string password;
    // Stored values that were not cipher text and were left out, one message each.
    std::vector<std::string> problems;
};

// Resolves weburl from url.ini, config.ini and the compiled-in default, and reads the
// remembered login. The password comes from the keyring when one runs; one still found in
// config.ini moves there. Throws IniError when a write fails.
ConfigResult readconfig();
// The same with this keyring, or with the file alone when keyring is null.
ConfigResult readconfig(CredentialStore* keyring);

// Remembers the login as typed: the name in config.ini, the password in the keyring when one
// runs, else in config.ini. Throws IniError when a write fails.
void savelogin(const std::string& user, const std::string& password);
void savelogin(const std::string& user, const std::string& password, CredentialStore* keyring);

}  // namespace quendrix
