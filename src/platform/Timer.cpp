#include "platform/Timer.h"

#include <glibmm/main.h>

namespace quendrix {

sigc::connection startTimer(const sigc::slot<bool>& tick, std::chrono::milliseconds interval)
{
    auto source = Glib::TimeoutSource::create(static_cast<unsigned>(interval.count()));
    // GLib holds a source back while its callback runs: a handler that shows a message box
    // would stop its own timer until the box closed.
    source->set_can_recurse(true);
    sigc::connection connection = source->connect(tick);
    source->attach();
    return connection;
}

}  // namespace quendrix
