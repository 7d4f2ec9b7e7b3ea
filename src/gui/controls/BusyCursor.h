// While an exchange holds the GUI thread, every shown window of the program displays the
// busy pointer; the pointers are restored when this object goes.
#pragma once

#include <gdkmm.h>

#include <utility>
#include <vector>

namespace quendrix {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    void cover(const Glib::RefPtr<Gdk::Window>& window, const Glib::RefPtr<Gdk::Cursor>& busy);

    // Each window with the pointer it had; an empty one means inherited from the parent.
    std::vector<std::pair<Glib::RefPtr<Gdk::Window>, Glib::RefPtr<Gdk::Cursor>>> m_saved;
};

}  // namespace quendrix
