// Seconds since the epoch; tests hand the service a clock of their own to age sessions.
#pragma once

#include <cstdint>
#include <functional>

namespace quendrix::service {

using Clock = std::function<std::int64_t()>;

Clock systemClock();

}  // namespace quendrix::service
