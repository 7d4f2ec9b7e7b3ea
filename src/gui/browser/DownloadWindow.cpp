// The download's progress window and the moves of its file.
#include "browser/DownloadWindow.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "browser/Downloads.h"
#include "browser/OwnedWindows.h"
#include "browser/SaveDialog.h"
#include "browser/ViewWindow.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

// Every open window is owned here, built on first use. Entries leave through dispose or all at
// once through closeAll.
std::vector<std::unique_ptr<DownloadWindow>>& windows()
{
    static std::vector<std::unique_ptr<DownloadWindow>> list;
    return list;
}

std::string downloadFolder()
{
    // Falls back to the home folder when the desktop names no download folder.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder != nullptr ? folder : g_get_home_dir();
}

// For example, 512 gives "512 字节", 1536 gives "1.5 KB" and 3145728 gives "3.0 MB". The cast is
// exact because the first branch only takes values below 1024.
std::string sizeText(guint64 bytes)
{
    char text[32];
    if (bytes < 1024)
        g_snprintf(text, sizeof text, "%u 字节", static_cast<unsigned>(bytes));
    else if (bytes < 1024 * 1024)
        g_snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else
        g_snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

// Null when the download has no web view, and then the save dialog is given no owner window.
Gtk::Window* ownerOf(const WebKitLibrary& webkit, WebKitDownload* download)
{
    WebKitWebView* view = webkit.download_get_web_view(download);
    return view != nullptr ? windowOf(view) : nullptr;
}

// Carries the library reference to decideDestination. It is allocated in follow and deleted by the
// handler's destroy notify.
struct Follow {
    const WebKitLibrary& webkit;
};

}  // namespace

int DownloadWindow::decideDestination(WebKitDownload* download, const char* suggested, void* data)
{
    // The reference names the library, not the Follow, so it is still usable after the disconnect
    // below deletes the Follow.
    const WebKitLibrary& webkit = static_cast<Follow*>(data)->webkit;
    // Asked once; the handler's data goes with it.
    g_signal_handlers_disconnect_by_data(download, data);

    // An empty or missing suggestion becomes "download". Taking the basename drops any folder part
    // the suggestion carries.
    gchar* base =
        g_path_get_basename(suggested != nullptr && *suggested != '\0' ? suggested : "download");
    const std::string name = base;
    g_free(base);
    const auto target =
        Downloads::saveDialog().askSavePath(ownerOf(webkit, download), downloadFolder(), name);
    // With no path chosen, the download is cancelled and no window opens. Returning TRUE tells
    // WebKit the destination was handled.
    if (!target) {
        webkit.download_cancel(download);
        return TRUE;
    }
    gchar* folder = g_path_get_dirname(target->c_str());
    gchar* stem = g_path_get_basename(target->c_str());
    // For example, "/x/report.pdf" gives "/x/.report.pdf.XXXXXX", and g_mkstemp replaces the X's
    // and creates the file.
    std::string temporary = std::string(folder) + G_DIR_SEPARATOR_S "." + stem + ".XXXXXX";
    g_free(folder);
    g_free(stem);
    // Made now so that the name is ours; WebKit writes over it.
    const int fd = g_mkstemp(temporary.data());
    // Even when the folder cannot be written, a window opens so the user sees why. Its temporary
    // name is empty, and endWith clears m_running, so neither onFinished nor the destructor
    // touches a file.
    if (fd < 0) {
        webkit.download_cancel(download);
        auto* window = new DownloadWindow(webkit, download, *target, std::string());
        windows().emplace_back(window);
        window->endWith("下载失败：无法在所选文件夹中写入文件。", false);
        return TRUE;
    }
    ::close(fd);
    // Overwrite must be allowed because g_mkstemp has already created a file at this path.
    webkit.download_set_allow_overwrite(download, TRUE);
    webkit.download_set_destination(download, temporary.c_str());
    windows().emplace_back(new DownloadWindow(webkit, download, *target, temporary));
    return TRUE;
}

void DownloadWindow::follow(const WebKitLibrary& webkit, WebKitDownload* download)
{
    g_signal_connect_data(
        download, "decide-destination", G_CALLBACK(&DownloadWindow::decideDestination),
        new Follow{webkit}, [](gpointer data, GClosure*) { delete static_cast<Follow*>(data); },
        GConnectFlags(0));
}

void DownloadWindow::closeAll()
{
    // The windows are moved out first so they are destroyed from a list of their own. The
    // moved-from vector is cleared explicitly because its state after a move is unspecified.
    auto closing = std::move(windows());
    windows().clear();
    closing.clear();
}

// Takes its own reference on the download, which the destructor releases. An empty temporary marks
// a window that only reports a failure.
DownloadWindow::DownloadWindow(const WebKitLibrary& webkit, WebKitDownload* download,
                               std::string target, std::string temporary)
    : m_webkit(webkit),
      m_download(static_cast<WebKitDownload*>(g_object_ref(download))),
      m_target(std::move(target)),
      m_temporary(std::move(temporary))
{
    gchar* name = g_path_get_basename(m_target.c_str());
    set_title(std::string("下载 ") + name);
    m_name.set_text(name);
    g_free(name);
    set_default_size(420, -1);
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    add(m_box);
    m_box.set_border_width(12);
    m_box.set_spacing(8);
    m_name.set_xalign(0);
    m_name.set_selectable(false);
    m_status.set_xalign(0);
    m_status.set_line_wrap(true);
    m_status.set_text("正在下载…");
    m_box.pack_start(m_name, Gtk::PACK_SHRINK);
    m_box.pack_start(m_progress, Gtk::PACK_SHRINK);
    m_box.pack_start(m_status, Gtk::PACK_SHRINK);
    m_buttons.set_spacing(6);
    m_buttons.pack_end(m_cancel, Gtk::PACK_SHRINK);
    m_buttons.pack_end(m_close, Gtk::PACK_SHRINK);
    m_buttons.pack_end(m_folder, Gtk::PACK_SHRINK);
    m_buttons.pack_end(m_open, Gtk::PACK_SHRINK);
    m_box.pack_start(m_buttons, Gtk::PACK_SHRINK);
    m_box.show_all();
    m_open.hide();
    m_folder.hide();
    m_close.hide();

    // Cancelling only asks WebKit; the outcome arrives later through "failed" and then "finished".
    m_cancel.signal_clicked().connect([this] {
        m_cancelled = true;
        m_webkit.download_cancel(m_download);
    });
    m_open.signal_clicked().connect([this] { openTarget(false); });
    m_folder.signal_clicked().connect([this] { openTarget(true); });
    m_close.signal_clicked().connect([this] { close(); });

    g_signal_connect_swapped(m_download, "received-data",
                             G_CALLBACK(+[](DownloadWindow* self) { self->showProgress(); }), this);
    g_signal_connect_swapped(
        m_download, "failed",
        G_CALLBACK(+[](DownloadWindow* self, GError* error) { self->onFailed(error); }), this);
    g_signal_connect_swapped(m_download, "finished",
                             G_CALLBACK(+[](DownloadWindow* self) { self->onFinished(); }), this);
    present();
}

// Handlers are disconnected before the cancel, so the cancel's signals cannot reach a window being
// destroyed. A download still running has its partial temporary file removed.
DownloadWindow::~DownloadWindow()
{
    g_signal_handlers_disconnect_by_data(m_download, this);
    if (m_running) {
        m_webkit.download_cancel(m_download);
        if (!m_temporary.empty())
            g_unlink(m_temporary.c_str());
    }
    g_object_unref(m_download);
}

void DownloadWindow::showProgress()
{
    // The estimate is clamped to 0–1, the range set_fraction takes.
    const double part = std::clamp(m_webkit.download_get_estimated_progress(m_download), 0.0, 1.0);
    m_progress.set_fraction(part);
    m_status.set_text("正在下载… 已接收 " +
                      sizeText(m_webkit.download_get_received_data_length(m_download)));
}

// Only records the cause; onFinished, which follows, shows the message. A cancel reported by
// WebKit counts as the user's cancel.
void DownloadWindow::onFailed(const GError* error)
{
    m_failed = true;
    if (g_error_matches(error, m_webkit.download_error_quark(),
                        WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        m_cancelled = true;
    else if (g_error_matches(error, m_webkit.download_error_quark(),
                             WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        m_failure = "无法写入所选的文件。";
    else
        m_failure = "网络连接中断，文件未能完整接收。";
}

void DownloadWindow::onFinished()
{
    // WebKit ends a failed download with "finished" as well, after "failed".
    if (!m_running)
        return;
    // Cleared first, so a second "finished" returns at once.
    m_running = false;
    if (m_failed) {
        g_unlink(m_temporary.c_str());
        endWith(m_cancelled ? "下载已取消，未保存文件。" : "下载失败：" + m_failure, false);
        return;
    }
    // The complete file takes the chosen name only here. If the rename fails, the temporary is
    // removed so nothing is left behind.
    if (g_rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        g_unlink(m_temporary.c_str());
        endWith("下载失败：无法以所选的名称保存文件。", false);
        return;
    }
    m_progress.set_fraction(1.0);
    endWith("下载完成，已保存到 " + m_target, true);
}

// The shared ending: Cancel gives way to Close, and open-file and open-folder appear only when
// done is true.
void DownloadWindow::endWith(const std::string& text, bool done)
{
    m_running = false;
    m_status.set_text(text);
    m_cancel.hide();
    m_close.show();
    m_open.set_visible(done);
    m_folder.set_visible(done);
    set_title(done ? "下载完成" : "下载未完成");
}

void DownloadWindow::openTarget(bool folder)
{
    // With folder true, the containing folder is opened instead of the file. Both strings are
    // freed below.
    gchar* path = folder ? g_path_get_dirname(m_target.c_str()) : g_strdup(m_target.c_str());
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    GError* error = nullptr;
    // A null uri means the path could not become a file URI. error is set only when showing fails.
    if (uri == nullptr || !gtk_show_uri_on_window(gobj(), uri, GDK_CURRENT_TIME, &error)) {
        m_status.set_text(folder ? "无法打开所在文件夹。" : "没有可以打开此类文件的程序。");
        if (error != nullptr)
            g_error_free(error);
    }
    g_free(uri);
    g_free(path);
}

// Returning true stops GTK destroying the window inside its own event. It is hidden now and
// released from the list on idle, after this handler has returned.
bool DownloadWindow::on_delete_event(GdkEventAny*)
{
    if (m_running) {
        m_cancelled = true;
        m_webkit.download_cancel(m_download);
    }
    hide();
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &DownloadWindow::dispose));
    return true;
}

void DownloadWindow::dispose()
{
    // Hands this window to releaseWindow together with the list that owns it.
    releaseWindow(windows(), this);
}

}  // namespace quendrix
