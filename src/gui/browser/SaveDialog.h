// Asking where to save a download; an interface so that tests can answer it.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

namespace quendrix {

class ISaveDialog {
public:
    virtual ~ISaveDialog() = default;
    // The full path chosen, or nothing when the user cancels. An existing file is only given
    // when the user has agreed to replace it.
    virtual std::optional<std::string> askSavePath(Gtk::Window* owner, const std::string& folder,
                                                   const std::string& name) = 0;
};

class GtkSaveDialog : public ISaveDialog {
public:
    std::optional<std::string> askSavePath(Gtk::Window* owner, const std::string& folder,
                                           const std::string& name) override;
};

}  // namespace quendrix
