// Keyboard forwarding into the embedded browser: which events the browser takes, and which
// of those its accelerator object sees.
#pragma once

#include <gdk/gdk.h>

#include <array>
#include <cstdint>
#include <memory>

namespace quendrix {

class IBrowserControl;
class IInPlaceActiveObject;

// Virtual-key codes 0..255 as bits (bit k of byte k/8): the keys whose key-down and key-up
// the page handles alone: Backspace, the arrows, the digits and the letters D-U, W, Y, Z.
inline constexpr std::array<std::uint8_t, 32> pagekeys{0x00, 0x01, 0x00, 0x00, 0xE0, 0x01,
                                                       0xFF, 0x03, 0xF0, 0xFF, 0xBF, 0x06};

bool inPagekeys(int code);

// The application-wide hook's decision for one event; true when the event has been
// processed and the toolkit must do nothing more with it. activeobj is looked up from info
// on first need and kept. virtualKey is the event's key code (key events only).
bool forwardBrowserMessage(IBrowserControl* info, std::shared_ptr<IInPlaceActiveObject>& activeobj,
                           GdkEvent* event, int virtualKey);

// The same, with the key code taken from the event.
bool forwardBrowserMessage(IBrowserControl* info, std::shared_ptr<IInPlaceActiveObject>& activeobj,
                           GdkEvent* event);

}  // namespace quendrix
