// Windows that the program owns in a list until they close: page windows and download windows.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace quendrix {

// Takes the window out of its list, which frees it; call it once its close has been handled,
// never inside its own handler.
template <class Window>
void releaseWindow(std::vector<std::unique_ptr<Window>>& list, const Window* window)
{
    auto found = std::find_if(list.begin(), list.end(),
                              [window](const auto& owned) { return owned.get() == window; });
    if (found == list.end())
        return;
    // Out of the list first: the window's destructor must not meet the list mid-erase.
    auto owned = std::move(*found);
    list.erase(found);
}

}  // namespace quendrix
