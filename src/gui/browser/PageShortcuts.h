// The keys a window showing a page handles itself, before the page or the keyboard forwarding
// sees them: one table for the information window and the page windows.
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace quendrix {

enum class PageCommand { zoomIn, zoomOut, zoomReset };

// The command of a key press, if it is one of the table's.
std::optional<PageCommand> pageShortcut(const GdkEventKey& key);

}  // namespace quendrix
