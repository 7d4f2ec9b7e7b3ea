// The pictures of the login window.
#pragma once

#include <filesystem>

namespace quendrix::skingen {

// back.png and the login window's own buttons: login, getp, reg, close0.
void drawLoginPictures(const std::filesystem::path& dir);

}  // namespace quendrix::skingen
