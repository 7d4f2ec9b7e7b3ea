// The window tests' shared helpers: recording boxes, folders, test skins, events.
#include "UiTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace quendrix::test {

void RecordingDialogs::showMessage(const std::string& text)
{
    // Messages have no caption, so the third field is empty.
    const Box box{"message", text, {}};
    // onBox runs before the box is added, so inside it boxes doesn't yet hold this one.
    if (onBox)
        onBox(box);
    boxes.push_back(box);
}

void RecordingDialogs::showNotice(const std::string& text, const std::string& caption)
{
    const Box box{"notice", text, caption};
    if (onBox)
        onBox(box);
    boxes.push_back(box);
}

bool RecordingDialogs::confirm(Gtk::Window&, const std::string& text, const std::string& caption)
{
    const Box box{"confirm", text, caption};
    if (onBox)
        onBox(box);
    boxes.push_back(box);
    // Answers are used in order, one per confirm; once they run out, every confirm returns false.
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> RecordingDialogs::texts() const
{
    std::vector<std::string> result;
    // The texts come in the order the boxes were shown.
    for (const Box& box : boxes)
        result.push_back(box.text);
    return result;
}

BoxAnswerer::BoxAnswerer()
{
    // Every 20 ms while the main loop turns, each shown message dialog has its text recorded and
    // is answered with OK, so code that runs a modal box doesn't hold up the test.
    m_timer = Glib::signal_timeout().connect(
        [this] {
            for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                auto* box = dynamic_cast<Gtk::MessageDialog*>(window);
                if (box && box->get_mapped()) {
                    texts.push_back(box->property_text().get_value());
                    box->response(Gtk::RESPONSE_OK);
                }
            }
            // Returning true keeps the timeout armed for the next turn.
            return true;
        },
        20);
}

BoxAnswerer::~BoxAnswerer()
{
    // Disconnecting stops the timeout from calling into this object after it is gone.
    m_timer.disconnect();
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "quendrix-ui-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The owner gets full rights on the folder again first, in case a test took them away, so
    // remove_all can enter it; the destructor ignores errors.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

CurrentDirectory::CurrentDirectory(const std::string& path)
    : m_previous(std::filesystem::current_path().string())
{
    // Throws if the folder can't be entered; the previous folder is already saved so the
    // destructor can return there.
    std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}

Glib::RefPtr<Gdk::Pixbuf> solidPicture(int width, int height, Rgba color)
{
    auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height);
    // fill takes 0xRRGGBBAA, the same packing pixelAt gives back.
    picture->fill(color);
    return picture;
}

Rgba pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y)
{
    // A null picture reads as 0.
    if (!picture)
        return 0;
    const guint8* p =
        picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
    const Rgba alpha = picture->get_has_alpha() ? p[3] : 0xFF;
    // Packs the pixel as 0xRRGGBBAA: bytes 16, 32, 48 with no alpha channel give 0x102030FF.
    return (Rgba(p[0]) << 24) | (Rgba(p[1]) << 16) | (Rgba(p[2]) << 8) | alpha;
}

Rgba drawnPixel(Gtk::Widget& widget, int x, int y)
{
    const int width = widget.get_allocated_width();
    const int height = widget.get_allocated_height();
    // The widget is drawn at its allocated size, so x and y count from its own top-left corner.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    {
        auto cr = Cairo::Context::create(surface);
        gtk_widget_draw(widget.gobj(), cr->cobj());
    }
    surface->flush();
    // Converts the ARGB32 surface to a pixbuf, so pixelAt reads it in its RRGGBBAA packing.
    auto picture = Gdk::Pixbuf::create(surface, 0, 0, width, height);
    return pixelAt(picture, x, y);
}

const std::map<std::string, std::pair<int, int>>& skinSizes()
{
    // The map is built once, on first use.
    static const std::map<std::string, std::pair<int, int>> sizes = [] {
        std::map<std::string, std::pair<int, int>> s{
            {"back.png", {890, 560}},     {"regback.png", {600, 230}}, {"getpback.png", {275, 230}},
            {"close00.png", {26, 26}},    {"close01.png", {26, 26}},   {"login0.png", {74, 57}},
            {"login1.png", {74, 57}},     {"getp0.png", {83, 57}},     {"getp1.png", {83, 57}},
            {"reg0.png", {238, 41}},      {"reg1.png", {238, 41}},     {"regy0.png", {66, 35}},
            {"regy1.png", {66, 35}},      {"regn0.png", {66, 35}},     {"regn1.png", {66, 35}},
            {"infoback.png", {980, 700}}, {"close10.png", {16, 14}},   {"close11.png", {16, 14}},
            {"min0.png", {16, 14}},       {"min1.png", {16, 14}},
        };
        // Adds bt00.png to bt92.png, ten numbers by three states, giving 30 images of 76×75 and 50
        // names in all.
        for (int n = 0; n <= 9; ++n) {
            for (int state = 0; state <= 2; ++state)
                s["bt" + std::to_string(n) + std::to_string(state) + ".png"] = {76, 75};
        }
        return s;
    }();
    return sizes;
}

std::map<std::string, Rgba> writeTestSkin(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/skin");
    std::map<std::string, Rgba> colors;
    Rgba next = 0x10203000;
    for (const auto& [name, size] : skinSizes()) {
        // The step is added before first use, so in name order the first image gets 0x132537FF;
        // next only grows and its low byte stays 0, so every name gets its own opaque color.
        next += 0x03050700;
        const Rgba color = next | 0xFF;
        // Each image is a solid PNG of its skin size under folder/skin.
        solidPicture(size.first, size.second, color)->save(folder + "/skin/" + name, "png");
        colors[name] = color;
    }
    return colors;
}

void pump()
{
    // Runs every pending event without blocking and returns once the queue is empty.
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

namespace {

GdkDevice* pointer()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

void deliver(GdkEvent* event)
{
    // The event is handled at once, before this returns; gdk_event_free then drops the reference
    // the event holds on its window.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

void sendCrossing(const Glib::RefPtr<Gdk::Window>& window, bool enter)
{
    GdkEvent* event = gdk_event_new(enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
    // The event owns a reference to its window, which gdk_event_free releases, hence the
    // g_object_ref.
    event->crossing.window = GDK_WINDOW(g_object_ref(window->gobj()));
    event->crossing.send_event = TRUE;
    event->crossing.time = GDK_CURRENT_TIME;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gdk_event_set_device(event, pointer());
    deliver(event);
}

namespace {

GdkEvent* buttonEvent(const Glib::RefPtr<Gdk::Window>& window, GdkEventType type, guint button,
                      double x, double y)
{
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window->gobj()));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    int originX = 0;
    int originY = 0;
    window->get_origin(originX, originY);
    // Root coordinates are the window's screen origin plus x and y: origin 100,50 and point 10,5
    // give 110,55.
    event->button.x_root = originX + x;
    event->button.y_root = originY + y;
    event->button.button = button;
    gdk_event_set_device(event, pointer());
    return event;
}

// Through the event queue and the application's dispatch, at the main loop's next turn.
void enqueue(GdkEvent* event)
{
    // gdk_event_put queues a copy, so the event given here can be freed at once.
    gdk_event_put(event);
    gdk_event_free(event);
}

}  // namespace

void sendButton(const Glib::RefPtr<Gdk::Window>& window, GdkEventType type, guint button, double x,
                double y)
{
    deliver(buttonEvent(window, type, button, x, y));
}

void queueClick(const Glib::RefPtr<Gdk::Window>& window, double x, double y)
{
    // Both halves of a button-1 click are queued; they arrive only when the main loop runs, as in
    // pump().
    enqueue(buttonEvent(window, GDK_BUTTON_PRESS, 1, x, y));
    enqueue(buttonEvent(window, GDK_BUTTON_RELEASE, 1, x, y));
}

void queueClose(const Glib::RefPtr<Gdk::Window>& window)
{
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // A delete event for the window, as a close from the window manager would send; it reaches the
    // window's delete-event handler.
    event->any.window = GDK_WINDOW(g_object_ref(window->gobj()));
    event->any.send_event = TRUE;
    enqueue(event);
}

void sendKey(const Glib::RefPtr<Gdk::Window>& window, guint keyval, GdkModifierType state)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The hardware keycode comes from the first keymap entry for the key; a key with no entry
    // keeps keycode 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        // The entries are freed only when the look-up returned them.
        g_free(keys);
    }
    GdkDevice* keyboard =
        gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    gdk_event_set_device(event, keyboard);
    // The event is delivered at once to the given window, with the default seat's keyboard as its
    // device.
    deliver(event);
}

}  // namespace quendrix::test
