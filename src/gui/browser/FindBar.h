// The find bar: a search in the page shown, drawn inside the window under the page.
#pragma once

#include <gtkmm.h>

#include <deque>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFindController WebKitFindController;
typedef struct _GCancellable GCancellable;

namespace quendrix {

struct WebKitLibrary;

// GTK's search field, 上一个 / 下一个, the count and a close button. The field searches at the
// first key and again once typing pauses; Enter and Ctrl+G go to the next match, Shift+Enter and
// Ctrl+Shift+G to the one before, Escape closes. Searches ignore case and wrap; every match is
// highlighted. Keys typed in the field stay in the bar: the page never sees them.
class FindBar : public Gtk::Box {
public:
    FindBar(const WebKitLibrary& webkit, WebKitWebView* view);
    ~FindBar() override;
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar under a view, if it has one.
    static FindBar* of(WebKitWebView* view);

    // Shows the bar with the keyboard in its field, the field's text selected; a text kept
    // from before is searched again.
    void open();
    // Hides the bar, drops the highlights and gives the keyboard back to the page.
    void close();
    bool isOpen() const { return get_visible(); }
    void findNext();
    void findPrevious();

    // What the bar shows: the field, the count.
    Gtk::SearchEntry& field() { return m_field; }
    std::string countText() const { return m_count.get_text(); }

private:
    enum class Step { first, next, previous };

    void search();
    void onTextChanged();
    void onSearchChanged();
    void step(Step step);
    void onFound(unsigned matches);
    void onCounted(unsigned matches);
    void locateSelected();
    void onLocated(unsigned request, int before);
    void showPosition();
    void onNotFound();
    void showNoMatch();
    void onPageLoaded();
    bool onFieldKey(GdkEventKey* event);
    void showCount(const std::string& text, bool failed);
    void endHeldControl();

    const WebKitLibrary& m_webkit;
    WebKitWebView* m_view;
    WebKitFindController* m_controller;
    Gtk::Label m_caption{"查找"};
    Gtk::SearchEntry m_field;
    Gtk::Button m_previous{"上一个"};
    Gtk::Button m_next{"下一个"};
    Gtk::Label m_count;
    Gtk::Button m_close{"×"};
    // The searches sent and not yet answered, oldest first: WebKit's answer to a new text
    // counts the page, its answer to a step reports that one match alone.
    std::deque<Step> m_pending;
    // WebKit tells how many matches there are, not which one it selected, so the page is
    // asked: only the answer to the latest question is shown.
    GCancellable* m_locating;
    // Runs while typing goes on: from a key until a pause as long as the field's.
    sigc::connection m_typing;
    unsigned m_locateRequest = 0;
    // The text of the last search, so that a pause in typing after Enter does not search it
    // again from the top.
    Glib::ustring m_searched;
    // The selected match counted from the top of the page, 0 while not known.
    unsigned m_index = 0;
    unsigned m_matches = 0;
};

}  // namespace quendrix
