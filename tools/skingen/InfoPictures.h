// The pictures of the information window.
#pragma once

#include <filesystem>

namespace quendrix::skingen {

// infoback.png, the min and close buttons and the thirty channel button pictures.
void drawInfoPictures(const std::filesystem::path& dir);

}  // namespace quendrix::skingen
