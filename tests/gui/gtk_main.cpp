// Test entry for window tests: GTK needs initialising before any widget exists.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display: the build lists them where there is none.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
