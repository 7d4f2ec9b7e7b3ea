// The one way a window test waits: the main loop served until a condition holds.
#pragma once

#include <chrono>
#include <functional>

namespace quendrix::test {

// Long enough for a web process to start and load under the sanitizers on a busy machine;
// a test that passes never waits it out.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Serves the main loop until the condition holds; false when the limit passed first. The
// condition is asked after every turn of the loop, and every few milliseconds while the loop
// has nothing to do (what it waits for may come from another thread).
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = kWaitLimit);

}  // namespace quendrix::test
