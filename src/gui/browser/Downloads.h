// Attachments: where the browser's downloads start, and who is asked where to save them.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace quendrix {

class ISaveDialog;
struct WebKitLibrary;

class Downloads {
public:
    // Takes over the context's downloads; once per context, later calls do nothing.
    static void watch(const WebKitLibrary& webkit, WebKitWebContext* context);
    // The dialog that asks where to save: the toolkit's file chooser unless one is set here
    // (null puts the file chooser back). Not owned.
    static void setSaveDialog(ISaveDialog* dialog);
    static ISaveDialog& saveDialog();
};

}  // namespace quendrix
