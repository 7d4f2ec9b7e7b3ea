// The style sheet that gives the toolkit's widgets the skin's look.
#include "controls/SkinStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quendrix {

namespace {

// The layouts were made for an 8 point face: fields are 16 pixels high, the check box 13.
constexpr char kCss[] = R"css(
window.quendrix-skin {
    font-family: "Noto Sans CJK SC", "Noto Sans", sans-serif;
    font-size: 8pt;
}
window.quendrix-skin entry {
    /* The CJK face's line would not fit the 16 pixel field; its glyphs come in as fallback. */
    font-family: "DejaVu Sans", "Noto Sans CJK SC", sans-serif;
    background-color: white;
    background-image: none;
    color: black;
    caret-color: black;
    border: none;
    border-radius: 0;
    box-shadow: none;
    outline: none;
    margin: 0;
    padding: 0 2px;
    min-height: 0;
    min-width: 0;
}
window.quendrix-skin entry selection {
    background-color: #3465a4;
    color: white;
}
window.quendrix-skin checkbutton {
    padding: 0;
    margin: 0;
    min-height: 0;
    min-width: 0;
    outline: none;
}
window.quendrix-skin checkbutton check {
    margin: 0;
    min-width: 11px;
    min-height: 11px;
    border-radius: 0;
}
)css";

}  // namespace

// Installs one style provider for the whole default screen the first time it is called, then tags
// this window with the class that scopes every rule in kCss, so only windows passed here get the
// skin's look.
void useSkinStyle(Gtk::Window& window)
{
    // Static, so the program has a single provider: creating and adding one per window would stack
    // another screen-wide copy of the same sheet each time.
    static Glib::RefPtr<Gtk::CssProvider> provider;
    if (!provider) {
        provider = Gtk::CssProvider::create();
        provider->load_from_data(kCss);
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // Without this class no selector in the sheet matches, so the window keeps the toolkit's
    // default look.
    window.get_style_context()->add_class("quendrix-skin");
}

}  // namespace quendrix
