/*
 * Defines the program-wide strings: weburl starts as defaultWeburl, the paths and login strings
 * start empty; randstr, splitstr and getmachineid each throw std::logic_error.
 */
#include "protocol/ck.h"

#include <stdexcept>

#include "ServiceConfig.h"

namespace quendrix {

std::string weburl = defaultWeburl;
std::string cfgfile;
std::string urlfile;
std::string machineid;
std::string curuser;
std::string curpass;

std::string randstr(std::uint8_t) { throw std::logic_error("not built yet"); }
std::vector<std::string> splitstr(const std::string&, const std::string&)
{
    throw std::logic_error("not built yet");
}
std::string getmachineid() { throw std::logic_error("not built yet"); }

}  // namespace quendrix
