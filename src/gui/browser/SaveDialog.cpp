// The toolkit's file chooser for saving.
#include "browser/SaveDialog.h"

namespace quendrix {

std::optional<std::string> GtkSaveDialog::askSavePath(Gtk::Window* owner, const std::string& folder,
                                                      const std::string& name)
{
    Gtk::FileChooserDialog chooser("保存文件", Gtk::FILE_CHOOSER_ACTION_SAVE);
    if (owner != nullptr)
        chooser.set_transient_for(*owner);
    chooser.add_button("取消", Gtk::RESPONSE_CANCEL);
    chooser.add_button("保存", Gtk::RESPONSE_ACCEPT);
    chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
    chooser.set_do_overwrite_confirmation(true);
    if (!folder.empty())
        chooser.set_current_folder(folder);
    chooser.set_current_name(name);
    if (chooser.run() != Gtk::RESPONSE_ACCEPT)
        return std::nullopt;
    const std::string path = chooser.get_filename();
    if (path.empty())
        return std::nullopt;
    return path;
}

}  // namespace quendrix
