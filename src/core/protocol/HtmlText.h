// Text placed into HTML, in element content and in quoted attribute values alike.
#pragma once

#include <string>
#include <string_view>

namespace quendrix {

std::string htmlEscape(std::string_view text);

}  // namespace quendrix
