// The print dialog through the client's modal path, WebKit's print operation, the preview.
#include "browser/PagePrint.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "browser/ViewWindow.h"
#include "browser/WebKitLibrary.h"
#include "platform/Dialogs.h"

namespace quendrix {

namespace {

// What the session chose last: the dialog offers it again.
Glib::RefPtr<Gtk::PrintSettings>& lastSettings()
{
    // This static is shared by every view in the process. It stays empty until the first OK or
    // preview in run, so the first dialog opens with the toolkit's defaults.
    static Glib::RefPtr<Gtk::PrintSettings> settings;
    return settings;
}

Glib::RefPtr<Gtk::PageSetup>& lastPageSetup()
{
    static Glib::RefPtr<Gtk::PageSetup> setup;
    return setup;
}

// This blocks in runModalDialog until the user answers, then returns.
void tell(const std::string& text)
{
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    box.set_title(Glib::get_application_name());
    runModalDialog(box);
}

// The descriptor is closed at once and only the path is kept. The empty file stays on disk for a
// later writer to fill. An empty string means the file could not be made.
std::string temporaryFile(const char* pattern)
{
    gchar* path = nullptr;
    const int fd = g_file_open_tmp(pattern, &path, nullptr);
    if (fd < 0)
        return {};
    ::close(fd);
    std::string name = path;
    g_free(path);
    return name;
}

// The desktop's preview program, as the toolkit's own print operation starts it: the
// command of the toolkit's settings with the PDF for %f and the print settings for %s.
void openPreview(const std::string& pdf, const Glib::RefPtr<Gtk::PrintSettings>& settings,
                 const Glib::RefPtr<Gtk::PageSetup>& pageSetup)
{
    gchar* command = nullptr;
    // An unset command leaves the line empty; that skips the spawn and falls through to the PDF
    // viewer below.
    g_object_get(gtk_settings_get_default(), "gtk-print-preview-command", &command, nullptr);
    std::string line = command != nullptr ? command : "";
    g_free(command);
    // If this file cannot be made, %s is replaced by an empty quoted argument and the settings are
    // not written.
    const std::string settingsFile = temporaryFile("quendrix-preview-XXXXXX.settings");
    if (!settingsFile.empty()) {
        GKeyFile* keys = g_key_file_new();
        gtk_print_settings_to_key_file(settings->gobj(), keys, nullptr);
        gtk_page_setup_to_key_file(pageSetup->gobj(), keys, nullptr);
        g_key_file_save_to_file(keys, settingsFile.c_str(), nullptr);
        g_key_file_free(keys);
    }
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%f", pdf},
                                      std::pair<std::string, std::string>{"%s", settingsFile}}) {
        gchar* quoted = g_shell_quote(value.c_str());
        // Each mark becomes its shell-quoted value: "viewer %f" with /tmp/a.pdf becomes viewer
        // '/tmp/a.pdf'.
        for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark, at + 1)) {
            line.replace(at, mark.size(), quoted);
            // at is moved onto the inserted text's last character and the next search starts one
            // past it, so the quoted value is never searched again. For a 12-character quote put
            // in at 7, at becomes 18 and the search starts at 19.
            at += std::string(quoted).size() - 1;
        }
        g_free(quoted);
    }
    gchar** argv = nullptr;
    bool started = false;
    if (!line.empty() && g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
        // The preview runs detached with the PATH searched, and no child watch is kept.
        started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                nullptr, nullptr);
        g_strfreev(argv);
    }
    if (started)
        return;
    // No preview program: the desktop's viewer for PDF files.
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    const bool shown = uri != nullptr && gtk_show_uri_on_window(nullptr, uri, GDK_CURRENT_TIME, nullptr);
    g_free(uri);
    if (!shown)
        tell("无法打开打印预览：没有可用的预览程序。");
}

void preview(const WebKitLibrary& webkit, WebKitWebView* view,
             const Glib::RefPtr<Gtk::PrintSettings>& settings,
             const Glib::RefPtr<Gtk::PageSetup>& pageSetup)
{
    // The chosen settings are copied before printing to file, so lastSettings and the preview
    // program keep the user's printer. The PDF is deleted only on failure; on success the preview
    // program reads it.
    const std::string pdf = temporaryFile("quendrix-preview-XXXXXX.pdf");
    if (pdf.empty()) {
        tell("无法打开打印预览：无法写入临时文件。");
        return;
    }
    auto toFile = settings->copy();
    // The toolkit's own printer for files, by the name its file backend gives it.
    toFile->set_printer(g_dgettext("gtk30", "Print to File"));
    toFile->set(GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    toFile->set(GTK_PRINT_SETTINGS_OUTPUT_URI, uri != nullptr ? uri : "");
    g_free(uri);
    PagePrint::print(webkit, view, toFile, pageSetup,
                     [pdf, settings, pageSetup](const std::string& error) {
                         if (error.empty()) {
                             openPreview(pdf, settings, pageSetup);
                         } else {
                             g_remove(pdf.c_str());
                             tell("无法打开打印预览：" + error);
                         }
                     });
}

// The "failed" handler fills error and the "finished" handler passes it to done. An empty error
// means the print succeeded.
struct Job {
    std::function<void(const std::string&)> done;
    std::string error;
};

}  // namespace

void PagePrint::run(const WebKitLibrary& webkit, WebKitWebView* view)
{
    // One dialog at a time: a second request queued behind the first finds it gone.
    static bool open = false;
    // runModalDialog runs a nested loop, so another print request can arrive from a menu
    // meanwhile. It returns here without doing anything.
    if (open)
        return;
    open = true;
    // When the view has no window, the dialog is shown without a parent.
    Gtk::Window* owner = windowOf(view);
    Gtk::PrintUnixDialog dialog("打印");
    if (owner != nullptr)
        dialog.set_transient_for(*owner);
    dialog.set_modal(true);
    // PREVIEW adds the dialog's preview button, which answers with RESPONSE_APPLY.
    dialog.set_manual_capabilities(
        Gtk::PRINT_CAPABILITY_PAGE_SET | Gtk::PRINT_CAPABILITY_COPIES |
        Gtk::PRINT_CAPABILITY_COLLATE | Gtk::PRINT_CAPABILITY_REVERSE |
        Gtk::PRINT_CAPABILITY_SCALE | Gtk::PRINT_CAPABILITY_NUMBER_UP |
        Gtk::PRINT_CAPABILITY_NUMBER_UP_LAYOUT | Gtk::PRINT_CAPABILITY_GENERATE_PDF |
        Gtk::PRINT_CAPABILITY_PREVIEW);
    // The page setup controls are shown inside the dialog, so get_page_setup returns what the user
    // picked there.
    dialog.set_embed_page_setup(true);
    if (lastSettings())
        dialog.set_settings(lastSettings());
    if (lastPageSetup())
        dialog.set_page_setup(lastPageSetup());
    // The view may go while the dialog is open (its window closed by the page): held.
    g_object_ref(view);
    const int response = runModalDialog(dialog);
    // OK prints and APPLY previews. Any other response, such as cancel or closing the dialog,
    // leaves the saved choices as they were.
    if (response == Gtk::RESPONSE_OK || response == Gtk::RESPONSE_APPLY) {
        auto settings = dialog.get_settings();
        auto pageSetup = dialog.get_page_setup();
        lastSettings() = settings;
        lastPageSetup() = pageSetup;
        // The dialog is hidden before the print or preview starts; it is destroyed when run
        // returns.
        dialog.hide();
        if (response == Gtk::RESPONSE_OK)
            print(webkit, view, settings, pageSetup, [](const std::string& error) {
                if (!error.empty())
                    tell("打印失败：" + error);
            });
        else
            preview(webkit, view, settings, pageSetup);
    }
    // The reference is released once the print or preview has been started.
    g_object_unref(view);
    // The flag is reset so that the next request opens a dialog again.
    open = false;
}

// Printing is asynchronous: this returns at once, and done is called once from "finished". A
// failure first records its message in the Job through "failed".
void PagePrint::print(const WebKitLibrary& webkit, WebKitWebView* view,
                      const Glib::RefPtr<Gtk::PrintSettings>& settings,
                      const Glib::RefPtr<Gtk::PageSetup>& pageSetup,
                      std::function<void(const std::string&)> done)
{
    WebKitPrintOperation* operation = webkit.print_operation_new(view);
    webkit.print_operation_set_print_settings(operation, settings->gobj());
    webkit.print_operation_set_page_setup(operation, pageSetup->gobj());
    auto* job = new Job{std::move(done), {}};
    // The Job is freed by the operation's destroy notifier, so it lives exactly as long as the
    // operation.
    g_object_set_data_full(G_OBJECT(operation), "quendrix-print-job", job,
                           [](gpointer data) { delete static_cast<Job*>(data); });
    g_signal_connect(operation, "failed",
                     G_CALLBACK(+[](WebKitPrintOperation*, GError* error, Job* job) {
                         // A missing message gets a generic text, so that a failure never looks
                         // like success to done.
                         job->error = error != nullptr && error->message != nullptr
                                          ? error->message
                                          : "未知错误";
                         g_warning("printing failed: %s", job->error.c_str());
                     }),
                     job);
    // The operation's reference is ours until the job is done.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, Job* job) {
                         // done runs before the unref, because dropping the last reference frees
                         // the Job and the done it holds.
                         if (job->done)
                             job->done(job->error);
                         g_object_unref(operation);
                     }),
                     job);
    // This prints with the given settings and shows no dialog of WebKit's own.
    webkit.print_operation_print(operation);
}

}  // namespace quendrix
