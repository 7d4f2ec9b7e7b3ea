// Values shared by the whole client, and the small helpers of every exchange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendrix {

// Application title, also the name of the single-instance guard.
inline constexpr char kAppTitle[] = "Quendrix用户服务终端";

// Service base URL in use; ends with "/".
extern std::string weburl;
// Full paths of config.ini and url.ini where this start found them (settings/Locations):
// beside the program file, or in the user's and the system's folders once installed.
extern std::string cfgfile;
extern std::string urlfile;
// 32 upper-case hexadecimal digits, computed once at start.
extern std::string machineid;
// User name and password of the session, set at the successful login.
extern std::string curuser;
extern std::string curpass;

// A random token of n characters from A-Z, a-z, 0-9, drawn from the OS random source.
std::string randstr(std::uint8_t n);

// Splits text at every occurrence of sep; the empty text gives no fields. Works on UTF-8
// bytes, which never cuts a character since no UTF-8 character contains another's bytes.
std::vector<std::string> splitstr(const std::string& text, const std::string& sep);

// MD5 of the first disk's serial number, 32 upper-case hexadecimal digits.
std::string getmachineid();
// The identifier that a serial text gives; the empty serial stands for an unreadable disk.
std::string machineidFromSerial(const std::string& serial);

}  // namespace quendrix
