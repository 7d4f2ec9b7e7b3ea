// The windows' timer: it keeps firing while a modal dialog runs its own loop, the dialog of
// its own handler included, and never sooner than its interval after the previous tick.
#pragma once

#include <sigc++/sigc++.h>

#include <chrono>

namespace quendrix {

// Calls tick every interval until tick returns false or the connection is cut.
sigc::connection startTimer(const sigc::slot<bool>& tick, std::chrono::milliseconds interval);

}  // namespace quendrix
