// The application object: title, termination and the main loop.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quendrix {

class Application {
public:
    // Initialises GTK; there is one application object per process.
    Application(int& argc, char**& argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application object of the process, null before it is made and after it ends.
    static Application* instance();

    void setTitle(const std::string& title);
    const std::string& title() const { return m_title; }

    // Asks the main loop to end at its next turn. The handler that asks runs to its end;
    // every modal dialog that is open ends at once, and none opens afterwards.
    void terminate();
    bool terminated() const { return m_terminated; }

    // While held, the user's input (pointer, buttons, keys, scrolling) is dropped as it is
    // once termination was asked for; windows still draw. For the program's last request.
    void holdInput(bool held) { m_inputHeld = held; }

    // Shows the main window and serves events until terminate(); returns at once when
    // termination was asked for before.
    void run(Gtk::Window& mainWindow);

    // Runs a modal dialog so that a pending or later termination ends it. Returns
    // Gtk::RESPONSE_NONE when it was ended that way, or by the answer of a dialog below it
    // (one whose loop it was opened from). Once termination was asked for, user input
    // that is still queued is dropped.
    int runModal(Gtk::Dialog& dialog);

    // A hook that sees every event before the toolkit does; it returns true for an event
    // it has processed, which the toolkit then leaves alone. An empty hook removes it.
    using MessageHook = std::function<bool(GdkEvent*)>;
    void setMessageHook(MessageHook hook);

    // Runs the action once, when the toolkit is next idle after the user's first pointer
    // movement, button, key or scroll in any window: work that the first window does not
    // need waits for a user who is there. A slot of a destroyed object does not run.
    void callOnFirstInput(const sigc::slot<void()>& action);
    // Whether such input came within the last interval: work that would hold up the window
    // for a moment waits for a pause.
    bool inputWithin(std::chrono::milliseconds interval) const;

    // The window that message boxes without an owner are placed over, if one is shown.
    Gtk::Window* activeWindow() const;

private:
    void reportException();
    static void dispatchEvent(GdkEvent* event, gpointer self);
    static void passEvent(GdkEvent* event, gpointer);

    std::unique_ptr<Gtk::Main> m_kit;
    std::string m_title;
    bool m_terminated = false;
    bool m_inputHeld = false;
    std::vector<Gtk::Dialog*> m_modals;
    MessageHook m_hook;
    sigc::slot<void()> m_firstInput;
    gint64 m_lastInput = 0;
};

}  // namespace quendrix
