/*
 * gethdserial returns an empty string; serialFromReply throws std::logic_error.
 */
#include "machine/HD.h"

#include <stdexcept>

namespace quendrix {

std::string serialFromReply(const IdentifyReply&) { throw std::logic_error("not built yet"); }
std::string gethdserial() { return {}; }

}  // namespace quendrix
