// Both windows made as the program makes them, in a temporary folder that holds the
// settings files and, as the current directory, a throwaway skin.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "info/Unit2.h"
#include "login/Unit1.h"

namespace quendrix::test {

// A child process runs the statements and reports through its exit code whether the checks
// held and the application was asked to terminate; the parent never terminates.
#define EXPECT_ENDS_PROGRAM(statements)                                             \
    EXPECT_EXIT(                                                                    \
        {                                                                           \
            std::string problems;                                                   \
            statements;                                                             \
            if (!quendrix::test::application().terminated())                        \
                problems += "the program was not asked to end; ";                   \
            fprintf(stderr, "%s\n", problems.empty() ? "ENDED" : problems.c_str()); \
            std::_Exit(problems.empty() ? 0 : 1);                                   \
        },                                                                          \
        ::testing::ExitedWithCode(0), "ENDED")

class WindowFixture : public ::testing::Test {
protected:
    // Writes the skin (all files unless told otherwise) and makes the folder current.
    void SetUp() override;
    void TearDown() override;

    // Creates the login window, then the information window, as the program entry does.
    void createWindows();
    void showLoginWindow();

    TempFolder folder;
    std::unique_ptr<CurrentDirectory> cwd;
    std::map<std::string, Rgba> skin;
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

}  // namespace quendrix::test
