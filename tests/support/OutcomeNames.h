// Exchange outcomes by name in test messages, instead of their numbers.
#pragma once

#include <ostream>

#include "protocol/Exchanges.h"

namespace quendrix {

inline void PrintTo(Outcome outcome, std::ostream* out)
{
    static const char* const names[] = {"accepted",     "refused",        "declined",
                                        "answered",     "unverified",     "noreply",
                                        "acknowledged", "unacknowledged", "failed"};
    *out << names[static_cast<int>(outcome)];
}

}  // namespace quendrix
