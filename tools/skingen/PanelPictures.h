// The pictures of the sign-up and password panels.
#pragma once

#include <filesystem>

namespace quendrix::skingen {

// The sign-up and retrieval panels and the confirm and cancel buttons they share.
void drawPanelPictures(const std::filesystem::path& dir);

}  // namespace quendrix::skingen
