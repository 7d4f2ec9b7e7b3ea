// Hooking the context's downloads to their progress windows.
#include "browser/Downloads.h"

#include "browser/DownloadWindow.h"
#include "browser/SaveDialog.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

// Null means saveDialog falls back to the built-in file chooser.
ISaveDialog* s_dialog = nullptr;

}  // namespace

void Downloads::watch(const WebKitLibrary& webkit, WebKitWebContext* context)
{
    // A marker on the context makes repeat calls return early, so each download is followed by one
    // handler, not one per call.
    if (context == nullptr || g_object_get_data(G_OBJECT(context), "quendrix-downloads") != nullptr)
        return;
    g_object_set_data(G_OBJECT(context), "quendrix-downloads", GINT_TO_POINTER(1));
    // The library goes in as the signal's untyped data and is cast back to const in the handler;
    // the const_cast exists only because gpointer is not const.
    g_signal_connect(context, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                         DownloadWindow::follow(*static_cast<const WebKitLibrary*>(data), download);
                     }),
                     const_cast<WebKitLibrary*>(&webkit));
}

void Downloads::setSaveDialog(ISaveDialog* dialog)
{
    s_dialog = dialog;
}

ISaveDialog& Downloads::saveDialog()
{
    // Built on first use, and returned whenever no dialog has been set.
    static GtkSaveDialog chooser;
    return s_dialog != nullptr ? *s_dialog : chooser;
}

}  // namespace quendrix
