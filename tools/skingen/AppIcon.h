// The application icon for the desktop's menus and window lists.
#pragma once

#include <array>
#include <filesystem>

namespace quendrix::skingen {

// The pixel sizes of the icon theme's fixed-size folders (QUENDRIX_ICON_SIZES in CMake too).
constexpr std::array<int, 9> appIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// Writes icon-SIZE.png for every size in appIconSizes and the scalable icon.svg into `dir`.
void drawAppIcon(const std::filesystem::path& dir);

}  // namespace quendrix::skingen
