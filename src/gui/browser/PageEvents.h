// What a page of the browser does beyond showing itself: a failed load shows the error page
// (browser/PageRecovery), a new window opens in the client or the desktop's browser, an
// attachment is downloaded.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix {

struct WebKitLibrary;

// Connects the view's signals for as long as it lives; once per view.
void watchPage(const WebKitLibrary& webkit, WebKitWebView* view);

}  // namespace quendrix
