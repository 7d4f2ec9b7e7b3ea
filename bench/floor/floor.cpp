// The floor of the start-up and memory figures: the least a gtkmm program does to show one
// 890 x 560 picture in an undecorated window. Usage: quendrix_floor PICTURE.png
#include <gtkmm.h>

#include <iostream>

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: quendrix_floor PICTURE.png\n";
        return 2;
    }
    Gtk::Window window;
    window.set_title("floor");
    window.set_decorated(false);
    window.set_resizable(false);
    window.set_position(Gtk::WIN_POS_CENTER);
    Gtk::Image picture(argv[1]);
    picture.set_size_request(890, 560);
    window.add(picture);
    picture.show();
    Gtk::Main::run(window);
    return 0;
}
