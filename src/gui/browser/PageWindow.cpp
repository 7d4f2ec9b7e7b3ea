// The new-window windows and the list that ends them with the program.
#include "browser/PageWindow.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "browser/FindBar.h"
#include "browser/OwnedWindows.h"
#include "browser/PageEvents.h"
#include "browser/PagePolicy.h"
#include "browser/PageShortcuts.h"
#include "browser/PageZoom.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {

namespace {

std::vector<std::unique_ptr<PageWindow>>& windows()
{
    static std::vector<std::unique_ptr<PageWindow>> list;
    return list;
}

}  // namespace

WebKitWebView* PageWindow::open(const WebKitLibrary& webkit, WebKitWebView* related)
{
    auto* window = new PageWindow(webkit, related);
    windows().emplace_back(window);
    return window->m_view;
}

void PageWindow::closeAll()
{
    // Moved out first: a window's destruction may run handlers that look at the list.
    auto closing = std::move(windows());
    windows().clear();
    closing.clear();
}

std::size_t PageWindow::count()
{
    return windows().size();
}

PageWindow::PageWindow(const WebKitLibrary& webkit, WebKitWebView* related)
    : m_webkit(webkit),
      m_view(reinterpret_cast<WebKitWebView*>(webkit.web_view_new_with_related_view(related)))
{
    g_object_ref_sink(m_view);
    set_default_size(980, 700);
    set_title("正在打开…");
    add(m_box);
    m_bar.set_spacing(4);
    m_bar.set_border_width(4);
    m_bar.pack_start(m_back, Gtk::PACK_SHRINK);
    m_bar.pack_start(m_forward, Gtk::PACK_SHRINK);
    m_bar.pack_start(m_reload, Gtk::PACK_SHRINK);
    m_box.pack_start(m_bar, Gtk::PACK_SHRINK);
    m_page.set_visible_window(true);
    m_page.add(*Glib::wrap(GTK_WIDGET(m_view)));
    m_box.pack_start(m_page, Gtk::PACK_EXPAND_WIDGET);
    m_box.show_all();
    m_findBar = std::make_unique<FindBar>(webkit, m_view);
    m_box.pack_end(*m_findBar, Gtk::PACK_SHRINK);
    m_back.signal_clicked().connect([this] { m_webkit.web_view_go_back(m_view); });
    m_forward.signal_clicked().connect([this] { m_webkit.web_view_go_forward(m_view); });
    m_reload.signal_clicked().connect([this] { m_webkit.web_view_reload(m_view); });
    updateButtons();

    // A page in a window of its own may do no more than one in the information window.
    PagePolicy::apply(webkit, m_view);
    watchPage(webkit, m_view);
    PageZoom::follow(webkit, m_view);
    g_signal_connect_swapped(m_view, "notify::title",
                             G_CALLBACK(+[](PageWindow* self) { self->updateTitle(); }), this);
    g_signal_connect_swapped(m_view, "load-changed",
                             G_CALLBACK(+[](PageWindow* self) { self->updateButtons(); }), this);
    g_signal_connect_swapped(m_view, "ready-to-show",
                             G_CALLBACK(+[](PageWindow* self) { self->present(); }), this);
    // window.close() from the page.
    g_signal_connect_swapped(
        m_view, "close", G_CALLBACK(+[](PageWindow* self) {
            Glib::signal_idle().connect_once(sigc::mem_fun(*self, &PageWindow::closeWindow));
        }),
        this);
}

PageWindow::~PageWindow()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_findBar.reset();
    m_page.remove();
    g_object_unref(m_view);
}

void PageWindow::updateTitle()
{
    const char* title = m_webkit.web_view_get_title(m_view);
    set_title(title != nullptr && *title != '\0' ? title : "Quendrix");
}

void PageWindow::updateButtons()
{
    m_back.set_sensitive(m_webkit.web_view_can_go_back(m_view));
    m_forward.set_sensitive(m_webkit.web_view_can_go_forward(m_view));
}

void PageWindow::closeWindow()
{
    close();
}

bool PageWindow::on_delete_event(GdkEventAny*)
{
    hide();
    // Freed once the close has been handled, never inside its own handler; a slot of this
    // window's own, so that it is dropped if the window goes first.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &PageWindow::dispose));
    return true;
}

bool PageWindow::on_key_press_event(GdkEventKey* event)
{
    if (PageShortcuts::run(m_webkit, m_view, *event))
        return true;
    return Gtk::Window::on_key_press_event(event);
}

void PageWindow::dispose()
{
    releaseWindow(windows(), this);
}

}  // namespace quendrix
