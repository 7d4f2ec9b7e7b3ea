// One download: asks where to save it, shows its progress with a cancel button, and at the end
// says how it went and offers to open the file or its folder.
#pragma once

#include <gtkmm.h>

#include <string>

typedef struct _WebKitDownload WebKitDownload;

namespace quendrix {

struct WebKitLibrary;

// The file is written under a hidden temporary name beside the chosen one and renamed at the
// end, so that a failed or cancelled download leaves nothing under the chosen name.
class DownloadWindow : public Gtk::Window {
public:
    // Takes over a download that has just started.
    static void follow(const WebKitLibrary& webkit, WebKitDownload* download);
    // Closes every download window, cancelling what still runs.
    static void closeAll();

    ~DownloadWindow() override;

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    // The download's "decide-destination": asks for the name, then opens the window.
    static int decideDestination(WebKitDownload* download, const char* suggested, void* data);
    DownloadWindow(const WebKitLibrary& webkit, WebKitDownload* download, std::string target,
                   std::string temporary);
    void showProgress();
    void onFailed(const GError* error);
    void onFinished();
    void endWith(const std::string& text, bool done);
    void openTarget(bool folder);
    void dispose();

    const WebKitLibrary& m_webkit;
    WebKitDownload* m_download;
    const std::string m_target;
    const std::string m_temporary;
    bool m_running = true;
    bool m_failed = false;
    bool m_cancelled = false;
    std::string m_failure;

    Gtk::Box m_box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label m_name;
    Gtk::Label m_status;
    Gtk::ProgressBar m_progress;
    Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button m_cancel{"取消"};
    Gtk::Button m_open{"打开文件"};
    Gtk::Button m_folder{"打开所在文件夹"};
    Gtk::Button m_close{"关闭"};
};

}  // namespace quendrix
