// Test entry for window tests: GTK needs initialising before any widget exists.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
