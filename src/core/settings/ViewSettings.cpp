// view.ini: the zoom as a whole percentage, read strictly.
#include "settings/ViewSettings.h"

#include <charconv>
#include <cmath>

#include "settings/IniFile.h"

namespace quendrix {

namespace {

constexpr char kViewSection[] = "view";
constexpr char kZoomKey[] = "zoom";

}  // namespace

std::string viewFileFor(const std::string& configFile)
{
    if (configFile.empty())
        return {};
    // The folder is everything up to and including the last '/', so "a/b/config.ini" gives
    // "a/b/view.ini". A name with no slash gives a bare "view.ini".
    const std::size_t slash = configFile.rfind('/');
    return (slash == std::string::npos ? std::string() : configFile.substr(0, slash + 1)) +
           "view.ini";
}

double readZoom(const std::string& viewFile)
{
    if (viewFile.empty())
        return kNormalZoom;
    std::optional<std::string> value;
    // A read that throws IniError is treated like a missing key and gives the normal zoom.
    try {
        value = IniFile(viewFile).find(kViewSection, kZoomKey);
    } catch (const IniError&) {
        return kNormalZoom;
    }
    if (!value)
        return kNormalZoom;
    int percent = 0;
    const char* end = value->data() + value->size();
    // The whole value must be digits. "125" gives 1.25, but "125%", "12.5" or " 125" stops early
    // and falls back to 1.0.
    const auto [stop, error] = std::from_chars(value->data(), end, percent);
    if (error != std::errc() || stop != end)
        return kNormalZoom;
    const double level = percent / 100.0;
    // The 1e-9 slack keeps the exact limits in range, so "30" and "500" are accepted despite
    // rounding in the division.
    if (level < kMinZoom - 1e-9 || level > kMaxZoom + 1e-9)
        return kNormalZoom;
    return level;
}

void saveZoom(const std::string& viewFile, double level)
{
    if (viewFile.empty())
        return;
    // The level is rounded to the nearest whole percent, e.g. 0.333 becomes "33", which reads back
    // as 0.33.
    const long percent = std::lround(level * 100);
    IniFile(viewFile).writeString(kViewSection, kZoomKey, std::to_string(percent));
}

}  // namespace quendrix
