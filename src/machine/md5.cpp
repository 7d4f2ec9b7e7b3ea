/*
 * md5text and digesthex each throw std::logic_error on every call, whatever their input.
 */
#include "machine/md5.h"

#include <stdexcept>

namespace quendrix {

TDigest md5text(std::string_view) { throw std::logic_error("not built yet"); }
std::string digesthex(const TDigest&) { throw std::logic_error("not built yet"); }

}  // namespace quendrix
