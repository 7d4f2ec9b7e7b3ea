// The toolkit's file chooser for saving.
#include "browser/SaveDialog.h"

#include "platform/Dialogs.h"

namespace quendrix {

namespace {

// The chooser's own question runs a loop of its own that the end of the program would not
// close; this one goes the modal path of every other box.
bool replaceAgreed(Gtk::Window& chooser, const std::string& path)
{
    gchar* base = g_path_get_basename(path.c_str());
    const std::string name = base;
    g_free(base);
    Gtk::MessageDialog ask(chooser, "文件“" + name + "”已存在。要替换它吗？", false,
                           Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    ask.set_secondary_text("替换后，原文件的内容将被覆盖。");
    ask.add_button("取消", Gtk::RESPONSE_CANCEL);
    ask.add_button("替换", Gtk::RESPONSE_ACCEPT);
    ask.set_default_response(Gtk::RESPONSE_CANCEL);
    return runModalDialog(ask) == Gtk::RESPONSE_ACCEPT;
}

}  // namespace

std::optional<std::string> GtkSaveDialog::askSavePath(Gtk::Window* owner, const std::string& folder,
                                                      const std::string& name)
{
    Gtk::FileChooserDialog chooser("保存文件", Gtk::FILE_CHOOSER_ACTION_SAVE);
    if (owner != nullptr)
        chooser.set_transient_for(*owner);
    chooser.add_button("取消", Gtk::RESPONSE_CANCEL);
    chooser.add_button("保存", Gtk::RESPONSE_ACCEPT);
    chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
    if (!folder.empty())
        chooser.set_current_folder(folder);
    chooser.set_current_name(name);
    // Asked again after a refused replacement; a program that ends meanwhile ends the loop,
    // as the chooser then answers at once.
    for (;;) {
        if (runModalDialog(chooser) != Gtk::RESPONSE_ACCEPT)
            return std::nullopt;
        const std::string path = chooser.get_filename();
        if (path.empty())
            return std::nullopt;
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || replaceAgreed(chooser, path))
            return path;
    }
}

}  // namespace quendrix
