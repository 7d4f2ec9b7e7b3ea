// The user's view state that outlives a session: the pages' zoom level, in view.ini beside
// config.ini (the user's settings folder once installed, never the program's folder then).
#pragma once

#include <string>

namespace quendrix {

inline constexpr double kNormalZoom = 1.0;
inline constexpr double kMinZoom = 0.3;
inline constexpr double kMaxZoom = 5.0;

// view.ini in the folder of that config.ini; empty when configFile is.
std::string viewFileFor(const std::string& configFile);

// The level kept in the file; 1.0 when there is none or it is damaged or out of range, which
// is no reason to bother the user.
double readZoom(const std::string& viewFile);

// Keeps the level, rounded to whole percent, with the safe save. Throws IniError naming the
// file when it cannot be written.
void saveZoom(const std::string& viewFile, double level);

}  // namespace quendrix
