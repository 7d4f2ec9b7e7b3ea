// The zoom level, its steps, the views that follow it and the file that keeps it.
#include "browser/PageZoom.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "browser/WebKitLibrary.h"
#include "protocol/ck.h"
#include "settings/IniError.h"
#include "settings/ViewSettings.h"

namespace quendrix {

namespace {

// The steps browsers offer, so that in and out come back to the same levels.
constexpr double kSteps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0,  1.1, 1.2,
                             1.33, 1.5, 1.7, 2.0,  2.4, 3.0, 4.0, 5.0};
constexpr double kSame = 0.005;

struct ZoomState {
    const WebKitLibrary* webkit = nullptr;
    std::vector<WebKitWebView*> views;  // dropped by a weak reference when they go
    std::string file;
    bool read = false;
    double level = kNormalZoom;
};

ZoomState& state()
{
    static ZoomState zoom;
    return zoom;
}

double& currentLevel()
{
    ZoomState& zoom = state();
    // The settings file is set once the program knows its folders; a test that moves it
    // gets the level of the new one.
    const std::string file = viewFileFor(cfgfile);
    if (!zoom.read || file != zoom.file) {
        zoom.file = file;
        zoom.level = readZoom(file);
        zoom.read = true;
    }
    return zoom.level;
}

double stepFrom(double level, PageCommand command)
{
    if (command == PageCommand::zoomIn) {
        const auto* next = std::find_if(std::begin(kSteps), std::end(kSteps),
                                        [level](double step) { return step > level + kSame; });
        return next != std::end(kSteps) ? *next : kMaxZoom;
    }
    if (command == PageCommand::zoomOut) {
        const auto next = std::find_if(std::rbegin(kSteps), std::rend(kSteps),
                                        [level](double step) { return step < level - kSame; });
        return next != std::rend(kSteps) ? *next : kMinZoom;
    }
    return kNormalZoom;
}

void setLevel(double level)
{
    double& current = currentLevel();
    if (std::abs(level - current) < kSame / 10)
        return;
    current = level;
    ZoomState& zoom = state();
    for (WebKitWebView* view : zoom.views)
        zoom.webkit->web_view_set_zoom_level(view, level);
    try {
        saveZoom(zoom.file, level);
    } catch (const IniError& error) {
        // The level holds for this session; a box at every key would be worse than losing it.
        std::fprintf(stderr, "quendrix: zoom not kept: %s\n", error.what());
    }
}

gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer)
{
    if ((event->state & GDK_CONTROL_MASK) == 0)
        return FALSE;
    // A touchpad gives small smooth steps: a step of the zoom per notch's worth of them.
    static double pending = 0;
    if (event->direction == GDK_SCROLL_UP)
        pending = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        pending = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        pending += event->delta_y;
    if (pending <= -1)
        PageZoom::run(PageCommand::zoomIn);
    else if (pending >= 1)
        PageZoom::run(PageCommand::zoomOut);
    if (std::abs(pending) >= 1)
        pending = 0;
    // Taken either way: Ctrl+wheel never scrolls the page.
    return TRUE;
}

}  // namespace

void PageZoom::follow(const WebKitLibrary& webkit, WebKitWebView* view)
{
    ZoomState& zoom = state();
    zoom.webkit = &webkit;
    zoom.views.push_back(view);
    g_object_weak_ref(
        G_OBJECT(view),
        [](gpointer, GObject* gone) {
            auto& views = state().views;
            views.erase(std::remove(views.begin(), views.end(),
                                    reinterpret_cast<WebKitWebView*>(gone)),
                        views.end());
        },
        nullptr);
    webkit.web_view_set_zoom_level(view, currentLevel());
    g_signal_connect(view, "scroll-event", G_CALLBACK(onScroll), nullptr);
}

void PageZoom::run(PageCommand command)
{
    if (command != PageCommand::zoomIn && command != PageCommand::zoomOut &&
        command != PageCommand::zoomReset)
        return;
    setLevel(stepFrom(currentLevel(), command));
}

double PageZoom::level()
{
    return currentLevel();
}

}  // namespace quendrix
