// Whether an address belongs to the service's own site.
#pragma once

#include <string>

namespace quendrix {

// Same scheme, host and port (a missing port is the scheme's own); false when either address
// does not parse or has no host.
bool sameSite(const std::string& address, const std::string& base);

}  // namespace quendrix
