// The system's clock in seconds, as the service reads it when no test hands it another.
#include "service/Clock.h"

#include <chrono>

namespace quendrix::service {

Clock systemClock()
{
    return [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    };
}

}  // namespace quendrix::service
