// The find bar over WebKit's find controller, and the count it keeps.
#include "browser/FindBar.h"

#include <cstdio>
#include <memory>
#include <string>

#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

constexpr char kDataKey[] = "quendrix-find-bar";
// Counting stops here: past it the page is searched, but no longer counted.
constexpr unsigned kMaxMatches = 1000;
constexpr auto kOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
// GTK's own pause before the field's search-changed.
constexpr unsigned kTypingPause = 150;
// A script world of the bar's own: the page's scripts cannot replace what it calls.
constexpr char kScriptWorld[] = "quendrix-find";

// The colours of the information window's title band, so that the bar belongs to the skin
// and not to the desktop's theme.
constexpr char kCss[] = R"css(
.quendrix-find-bar {
    background-image: linear-gradient(to bottom, #12355c, #0e3a5f);
    border-top: 1px solid #aebdcf;
    padding: 3px 6px;
    font-family: "Noto Sans CJK SC", "Noto Sans", sans-serif;
    font-size: 9pt;
}
.quendrix-find-bar label {
    color: #c9d8e8;
}
.quendrix-find-bar label.failed {
    color: #ffb3a7;
}
.quendrix-find-bar entry {
    font-family: "Noto Sans CJK SC", "DejaVu Sans", sans-serif;
    background-color: white;
    background-image: none;
    color: black;
    border: 1px solid #aebdcf;
    border-radius: 2px;
    min-height: 20px;
    padding: 0 4px;
}
.quendrix-find-bar entry.failed {
    background-color: #fde3df;
}
.quendrix-find-bar button {
    background-image: linear-gradient(to bottom, #23b8b8, #11798f);
    color: white;
    border: 1px solid #0a1f3d;
    border-radius: 2px;
    box-shadow: none;
    text-shadow: none;
    min-height: 20px;
    padding: 0 10px;
}
.quendrix-find-bar button label {
    color: white;
}
.quendrix-find-bar button:hover {
    background-image: linear-gradient(to bottom, #3fd0cc, #1a9aa4);
}
.quendrix-find-bar button:focus {
    outline: 1px dotted white;
    outline-offset: -3px;
}
.quendrix-find-bar button.close {
    background-image: none;
    border-color: transparent;
    padding: 0 6px;
}
.quendrix-find-bar button.close:hover {
    background-color: #c0392b;
}
)css";

void useFindBarStyle()
{
    static Glib::RefPtr<Gtk::CssProvider> provider;
    if (provider)
        return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kCss);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// How many matches lie before the one selected, found by the engine's own search from the
// selection backwards (window.find goes from the selection as the find controller does, and
// matches as it does), the selection and the scroll position then put back. -1 when the page's
// own document holds no selection, as when the match is in a frame. The text goes in as
// escaped code units: what the user typed never becomes script.
std::string locateScript(const Glib::ustring& text)
{
    std::string literal;
    glong units = 0;
    gunichar2* utf16 = g_utf8_to_utf16(text.c_str(), -1, nullptr, &units, nullptr);
    for (glong i = 0; utf16 != nullptr && i < units; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(utf16[i]));
        literal += escaped;
    }
    g_free(utf16);
    return "(function (text, limit) {"
           "var s = getSelection();"
           "if (!s.rangeCount || s.isCollapsed) return -1;"
           "var match = s.getRangeAt(0).cloneRange(), x = scrollX, y = scrollY, before = 0;"
           "while (before < limit && find(text, false, true, false, false, false, false))"
           " ++before;"
           "s.removeAllRanges(); s.addRange(match); scrollTo(x, y);"
           "return before;"
           "})('" +
           literal + "', " + std::to_string(kMaxMatches) + ")";
}

struct LocateCall {
    FindBar* bar;
    unsigned request;
    const WebKitLibrary& webkit;
};

void nameFor(Gtk::Widget& widget, const char* name)
{
    if (auto accessible = widget.get_accessible())
        accessible->set_name(name);
}

}  // namespace

FindBar::FindBar(const WebKitLibrary& webkit, WebKitWebView* view)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6),
      m_webkit(webkit),
      m_view(view),
      m_controller(webkit.web_view_get_find_controller(view)),
      m_locating(g_cancellable_new())
{
    useFindBarStyle();
    get_style_context()->add_class("quendrix-find-bar");
    m_close.get_style_context()->add_class("close");
    m_field.set_width_chars(28);
    m_field.set_placeholder_text("在页面中查找");
    pack_start(m_caption, Gtk::PACK_SHRINK);
    pack_start(m_field, Gtk::PACK_SHRINK);
    pack_start(m_previous, Gtk::PACK_SHRINK);
    pack_start(m_next, Gtk::PACK_SHRINK);
    pack_start(m_count, Gtk::PACK_SHRINK);
    pack_end(m_close, Gtk::PACK_SHRINK);
    for (Gtk::Widget* child : get_children())
        child->show();
    m_close.set_tooltip_text("关闭查找栏 (Esc)");
    m_previous.set_tooltip_text("上一个 (Shift+Enter, Shift+F3)");
    m_next.set_tooltip_text("下一个 (Enter, F3)");

    if (auto accessible = get_accessible()) {
        accessible->set_role(Atk::ROLE_TOOL_BAR);
        accessible->set_name("查找栏");
    }
    nameFor(m_field, "查找内容");
    nameFor(m_close, "关闭查找栏");
    m_caption.set_mnemonic_widget(m_field);

    m_field.signal_changed().connect(sigc::mem_fun(*this, &FindBar::onTextChanged));
    m_field.signal_search_changed().connect(sigc::mem_fun(*this, &FindBar::onSearchChanged));
    m_field.signal_activate().connect(sigc::mem_fun(*this, &FindBar::findNext));
    m_field.signal_next_match().connect(sigc::mem_fun(*this, &FindBar::findNext));
    m_field.signal_previous_match().connect(sigc::mem_fun(*this, &FindBar::findPrevious));
    m_field.signal_stop_search().connect(sigc::mem_fun(*this, &FindBar::close));
    // GTK's field binds no key to the match before; Shift+Enter, as in browsers.
    m_field.signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::onFieldKey), false);
    m_next.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::findNext));
    m_previous.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::findPrevious));
    m_close.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::close));

    g_object_ref(m_controller);
    g_signal_connect_swapped(
        m_controller, "found-text",
        G_CALLBACK(+[](FindBar* self, guint matches) { self->onFound(matches); }), this);
    g_signal_connect_swapped(
        m_controller, "counted-matches",
        G_CALLBACK(+[](FindBar* self, guint matches) { self->onCounted(matches); }), this);
    g_signal_connect_swapped(m_controller, "failed-to-find-text",
                             G_CALLBACK(+[](FindBar* self) { self->onNotFound(); }), this);
    g_signal_connect_swapped(m_view, "load-changed",
                             G_CALLBACK(+[](FindBar* self, WebKitLoadEvent event) {
                                 if (event == WEBKIT_LOAD_FINISHED)
                                     self->onPageLoaded();
                             }),
                             this);
    g_object_set_data(G_OBJECT(m_view), kDataKey, this);
}

FindBar::~FindBar()
{
    // A script's answer still on its way finds the bar gone and is dropped.
    g_cancellable_cancel(m_locating);
    g_object_unref(m_locating);
    m_typing.disconnect();
    g_signal_handlers_disconnect_by_data(m_controller, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (g_object_get_data(G_OBJECT(m_view), kDataKey) == this)
        g_object_set_data(G_OBJECT(m_view), kDataKey, nullptr);
    g_object_unref(m_controller);
}

FindBar* FindBar::of(WebKitWebView* view)
{
    return static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), kDataKey));
}

void FindBar::open()
{
    const bool wasOpen = isOpen();
    show();
    m_field.grab_focus();
    m_field.select_region(0, -1);
    if (!wasOpen && m_field.get_text_length() > 0)
        search();
}

void FindBar::close()
{
    if (!isOpen())
        return;
    m_webkit.find_controller_search_finish(m_controller);
    m_pending.clear();
    ++m_locateRequest;
    // Handed over before the field goes: a focused widget that hides leaves the window with
    // no focus for a moment.
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    hide();
    endHeldControl();
}

void FindBar::endHeldControl()
{
    // Ctrl+F: the page saw Ctrl go down and never saw it come up, as the bar had the keyboard
    // by then. And the view hands a key that the page leaves alone (that Ctrl) back to the
    // window, and lets the next key it gets itself go by in exchange; that Ctrl went to the
    // bar, so the page would lose the first key typed after it. A Ctrl pressed and released
    // here is that next key, and the release the page waits for.
    GtkWidget* view = GTK_WIDGET(m_view);
    GdkWindow* window = gtk_widget_get_window(view);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    if (window == nullptr || seat == nullptr || gdk_seat_get_keyboard(seat) == nullptr)
        return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(view)),
                                          GDK_KEY_Control_L, &keys, &count) &&
        count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Control_L;
        event->key.state = type == GDK_KEY_RELEASE ? GDK_CONTROL_MASK : 0;
        event->key.is_modifier = TRUE;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
        gtk_widget_event(view, event);
        gdk_event_free(event);
    }
}

void FindBar::onTextChanged()
{
    // The first key after a pause searches at once, so that one key typed costs no wait; the
    // keys that follow it while typing goes on are the field's to search once typing pauses,
    // so that a fast typist costs two searches, not one per key.
    const bool paused = !m_typing.connected();
    m_typing.disconnect();
    m_typing = Glib::signal_timeout().connect([] { return false; }, kTypingPause);
    if (paused && m_field.get_text() != m_searched)
        search();
}

void FindBar::onSearchChanged()
{
    if (m_field.get_text() != m_searched)
        search();
}

void FindBar::search()
{
    m_pending.clear();
    ++m_locateRequest;
    m_index = 0;
    m_matches = 0;
    const Glib::ustring text = m_field.get_text();
    m_searched = text;
    if (text.empty()) {
        m_webkit.find_controller_search_finish(m_controller);
        showCount("", false);
        return;
    }
    // From the top of the page, whatever the user or the last text left selected, so that
    // the first match found is the first one counted.
    m_webkit.web_view_execute_editing_command(m_view, "Unselect");
    m_pending.push_back(Step::first);
    m_webkit.find_controller_search(m_controller, text.c_str(), kOptions, kMaxMatches);
}

void FindBar::findNext()
{
    step(Step::next);
}

void FindBar::findPrevious()
{
    step(Step::previous);
}

void FindBar::step(Step step)
{
    if (m_field.get_text_length() == 0)
        return;
    // Typed faster than the field's pause: the text on screen is the one to go through.
    if ((m_matches == 0 && m_pending.empty()) || m_field.get_text() != m_searched) {
        search();
        return;
    }
    m_pending.push_back(step);
    if (step == Step::next)
        m_webkit.find_controller_search_next(m_controller);
    else
        m_webkit.find_controller_search_previous(m_controller);
}

void FindBar::onFound(unsigned matches)
{
    const Step step = m_pending.empty() ? Step::first : m_pending.front();
    if (!m_pending.empty())
        m_pending.pop_front();
    if (step == Step::first) {
        if (matches == 0) {
            showNoMatch();
            return;
        }
        m_matches = matches;
    } else {
        // The page may have changed since it was counted.
        m_webkit.find_controller_count_matches(m_controller, m_searched.c_str(), kOptions,
                                               kMaxMatches);
    }
    locateSelected();
}

void FindBar::onCounted(unsigned matches)
{
    if (m_searched.empty() || m_matches == 0)
        return;
    m_matches = matches;
    showPosition();
}

void FindBar::locateSelected()
{
    const std::string script = locateScript(m_searched);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    m_webkit.web_view_run_javascript_in_world(
        m_view, script.c_str(), kScriptWorld, m_locating,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<LocateCall> call(static_cast<LocateCall*>(data));
            GError* error = nullptr;
            WebKitJavascriptResult* answer = call->webkit.web_view_run_javascript_in_world_finish(
                reinterpret_cast<WebKitWebView*>(view), result, &error);
            if (answer == nullptr) {
                const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_error_free(error);
                if (!gone)
                    call->bar->onLocated(call->request, -1);
                return;
            }
            const int before =
                call->webkit.value_to_int32(call->webkit.javascript_result_get_js_value(answer));
            call->webkit.javascript_result_unref(answer);
            call->bar->onLocated(call->request, before);
        },
        new LocateCall{this, ++m_locateRequest, m_webkit});
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void FindBar::onLocated(unsigned request, int before)
{
    if (request != m_locateRequest || m_matches == 0)
        return;
    m_index = before < 0 ? 0 : static_cast<unsigned>(before) + 1;
    showPosition();
}

void FindBar::showPosition()
{
    if (m_matches == G_MAXUINT) {
        // More than are counted.
        showCount("超过 " + std::to_string(kMaxMatches) + " 个", false);
        return;
    }
    if (m_index == 0) {
        showCount("共 " + std::to_string(m_matches) + " 个", false);
        return;
    }
    showCount("第 " + std::to_string(m_index) + " 个，共 " + std::to_string(m_matches) + " 个",
              false);
}

void FindBar::onNotFound()
{
    if (!m_pending.empty())
        m_pending.pop_front();
    showNoMatch();
}

void FindBar::showNoMatch()
{
    ++m_locateRequest;
    m_index = 0;
    m_matches = 0;
    showCount("无匹配结果", true);
}

void FindBar::onPageLoaded()
{
    // Another page: the count and highlights of the last one mean nothing there.
    if (isOpen() && m_field.get_text_length() > 0)
        search();
    else
        showCount("", false);
}

bool FindBar::onFieldKey(GdkEventKey* event)
{
    const auto held = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                       event->keyval == GDK_KEY_ISO_Enter;
    if (!enter || held != GDK_SHIFT_MASK)
        return false;
    findPrevious();
    return true;
}

void FindBar::showCount(const std::string& text, bool failed)
{
    m_count.set_text(text);
    for (Gtk::Widget* widget :
         {static_cast<Gtk::Widget*>(&m_count), static_cast<Gtk::Widget*>(&m_field)}) {
        if (failed)
            widget->get_style_context()->add_class("failed");
        else
            widget->get_style_context()->remove_class("failed");
    }
}

}  // namespace quendrix
