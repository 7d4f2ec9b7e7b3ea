// The application object over Gtk::Main: the message hook, the title and termination.
#include "platform/Application.h"

#include <algorithm>
#include <exception>

namespace quendrix {

namespace {

Application* s_instance = nullptr;

}  // namespace

Application* Application::instance()
{
    return s_instance;
}

Application::Application(int& argc, char**& argv) : m_kit(std::make_unique<Gtk::Main>(argc, argv))
{
    s_instance = this;
    // An error that no handler catches is reported in a message box; the loop goes on.
    Glib::add_exception_handler(sigc::mem_fun(*this, &Application::reportException));
    gdk_event_handler_set(&Application::dispatchEvent, this, nullptr);
}

Application::~Application()
{
    s_instance = nullptr;
    gdk_event_handler_set(&Application::passEvent, nullptr, nullptr);
}

void Application::setMessageHook(MessageHook hook)
{
    m_hook = std::move(hook);
}

void Application::callOnFirstInput(const sigc::slot<void()>& action)
{
    m_firstInput = action;
}

bool Application::inputWithin(std::chrono::milliseconds interval) const
{
    return m_lastInput != 0 &&
           g_get_monotonic_time() - m_lastInput < std::chrono::microseconds(interval).count();
}

namespace {

// What only a user does: a window mapped under the pointer gets an enter event, not these.
bool isUserInput(const GdkEvent& event)
{
    switch (event.type) {
        case GDK_MOTION_NOTIFY:
        case GDK_BUTTON_PRESS:
        case GDK_KEY_PRESS:
        case GDK_SCROLL:
        case GDK_TOUCH_BEGIN:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Runs for every event: kept to a type test and a clock read before the hook.
void Application::dispatchEvent(GdkEvent* event, gpointer self)
{
    auto* application = static_cast<Application*>(self);
    if (isUserInput(*event) && (application->m_terminated || application->m_inputHeld))
        return;  // what the user queued while the program was ending is not acted on
    if (isUserInput(*event)) {
        application->m_lastInput = g_get_monotonic_time();
        if (!application->m_firstInput.empty()) {
            // At idle: the event that woke us is served first, and its redraw.
            Glib::signal_idle().connect_once(application->m_firstInput);
            application->m_firstInput = {};
        }
    }
    if (application->m_hook && application->m_hook(event))
        return;
    gtk_main_do_event(event);
}

void Application::passEvent(GdkEvent* event, gpointer)
{
    gtk_main_do_event(event);
}

void Application::setTitle(const std::string& title)
{
    m_title = title;
    Glib::set_application_name(title);
}

void Application::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Copy: a response may unwind a dialog that removes itself from the list.
    for (Gtk::Dialog* dialog : std::vector<Gtk::Dialog*>(m_modals))
        dialog->response(Gtk::RESPONSE_NONE);
    Glib::signal_idle().connect_once([] {
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

void Application::run(Gtk::Window& mainWindow)
{
    if (m_terminated)
        return;
    mainWindow.show();
    Gtk::Main::run();
}

int Application::runModal(Gtk::Dialog& dialog)
{
    if (m_terminated)
        return Gtk::RESPONSE_NONE;
    m_modals.push_back(&dialog);
    // A box opened from a nested loop of this one (a timer's box) keeps this one's run from
    // returning: answering this one ends those above it, so the answer takes effect now.
    sigc::connection above = dialog.signal_response().connect([this, &dialog](int) {
        auto self = std::find(m_modals.begin(), m_modals.end(), &dialog);
        if (self == m_modals.end())
            return;
        const std::vector<Gtk::Dialog*> stacked(self + 1, m_modals.end());
        for (auto box = stacked.rbegin(); box != stacked.rend(); ++box)
            (*box)->response(Gtk::RESPONSE_NONE);
    });
    int response = Gtk::RESPONSE_NONE;
    try {
        response = dialog.run();
    } catch (...) {
        above.disconnect();
        m_modals.erase(std::find(m_modals.begin(), m_modals.end(), &dialog));
        throw;
    }
    above.disconnect();
    m_modals.erase(std::find(m_modals.begin(), m_modals.end(), &dialog));
    return m_terminated ? static_cast<int>(Gtk::RESPONSE_NONE) : response;
}

Gtk::Window* Application::activeWindow() const
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window->get_visible() && window->get_type_hint() == Gdk::WINDOW_TYPE_HINT_NORMAL &&
            window->is_active())
            return window;
    }
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window->get_visible() && window->get_type_hint() == Gdk::WINDOW_TYPE_HINT_NORMAL)
            return window;
    }
    return nullptr;
}

void Application::reportException()
{
    std::string text;
    try {
        throw;
    } catch (const Glib::Error& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "未知错误";
    }
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    box.set_title(m_title);
    if (Gtk::Window* owner = activeWindow())
        box.set_transient_for(*owner);
    runModal(box);
}

}  // namespace quendrix
