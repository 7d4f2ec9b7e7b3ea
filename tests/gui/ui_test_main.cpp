// Entry of the window tests: one application object (it initialises GTK) for the process.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "protocol/ck.h"

namespace {
quendrix::Application* g_application = nullptr;
}

namespace quendrix::test {
Application& application()
{
    return *g_application;
}
}  // namespace quendrix::test

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display: the build lists them where there is none.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Terminating tests run in a child process of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quendrix::Application application(argc, argv);
    application.setTitle(quendrix::kAppTitle);
    g_application = &application;
    return RUN_ALL_TESTS();
}
