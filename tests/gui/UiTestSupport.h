// Shared helpers of the window tests: the application object, a message box double that
// records and answers, temporary folders, throwaway skin pictures, synthesized events.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

namespace quendrix::test {

// The process's one application object, made by the test entry.
Application& application();

// Records every box; confirmations are answered from a queue (Cancel when empty).
class RecordingDialogs : public IDialogs {
public:
    struct Box {
        std::string kind;  // "message", "notice", "confirm"
        std::string text;
        std::string caption;
    };

    void showMessage(const std::string& text) override;
    void showNotice(const std::string& text, const std::string& caption) override;
    bool confirm(Gtk::Window& owner, const std::string& text, const std::string& caption) override;

    std::vector<Box> boxes;
    std::deque<bool> answers;
    // Runs while a box is "open", before it is recorded as answered.
    std::function<void(const Box&)> onBox;

    std::vector<std::string> texts() const;
};

// Answers every real message box (the application's error box) as soon as it shows,
// keeping its text.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    std::vector<std::string> texts;

private:
    sigc::connection m_timer;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Makes a folder the current directory for its lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::string m_previous;
};

using Rgba = std::uint32_t;  // 0xRRGGBBAA

Glib::RefPtr<Gdk::Pixbuf> solidPicture(int width, int height, Rgba color);
Rgba pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y);
// What the widget draws at (x, y) of its own area, over a transparent ground.
Rgba drawnPixel(Gtk::Widget& widget, int x, int y);

// Every skin file with the size of its slot.
const std::map<std::string, std::pair<int, int>>& skinSizes();
// Writes every skin file into folder/skin, each a solid picture of its own colour, and
// returns the colours.
std::map<std::string, Rgba> writeTestSkin(const std::string& folder);

// Serves whatever the main loop has to do now.
void pump();

// Events delivered through the toolkit's main event dispatch to a window.
void sendCrossing(const Glib::RefPtr<Gdk::Window>& window, bool enter);
void sendButton(const Glib::RefPtr<Gdk::Window>& window, GdkEventType type, guint button, double x,
                double y);
void sendKey(const Glib::RefPtr<Gdk::Window>& window, guint keyval, GdkModifierType state);
// Input that came while the program was busy: queued, served at the main loop's next turn
// through the application's own dispatch.
void queueClick(const Glib::RefPtr<Gdk::Window>& window, double x, double y);
void queueClose(const Glib::RefPtr<Gdk::Window>& window);

}  // namespace quendrix::test
