// A settings file that could not be written; the message names the file, in Chinese.
#pragma once

#include <stdexcept>

namespace quendrix {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quendrix
