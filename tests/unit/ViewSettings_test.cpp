// The zoom kept in view.ini: what comes back, what a damaged file gives, where the file lies.
#include "settings/ViewSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "ReadOnlyFolder.h"
#include "TempDir.h"
#include "settings/IniError.h"

namespace quendrix {
namespace {

using test::writeFile;

// The directory part of the path is kept and only the file name is replaced; an empty path gives
// an empty path.
TEST(ViewSettings, FileLiesBesideConfigIni)
{
    EXPECT_EQ(viewFileFor("/home/u/.config/quendrix/config.ini"),
              "/home/u/.config/quendrix/view.ini");
    EXPECT_EQ(viewFileFor("config.ini"), "view.ini");
    EXPECT_EQ(viewFileFor(""), "");
}

TEST(ViewSettings, SavedLevelComesBackAndOtherKeysStay)
{
    test::TempDir dir;
    const std::string file = dir.file("view.ini");
    EXPECT_DOUBLE_EQ(readZoom(file), 1.0);  // no file yet
    writeFile(file, "[other]\nkey=1\n");
    // The level is stored in whole percent, as the cases below show (zoom=150 reads as 1.5), so
    // 1.3310000001 is saved as 133 and reads back as 1.33.
    saveZoom(file, 1.3310000001);
    EXPECT_DOUBLE_EQ(readZoom(file), 1.33);
    saveZoom(file, 0.3);
    EXPECT_DOUBLE_EQ(readZoom(file), 0.3);
    // Saving touches only the zoom value; the unrelated section written before it stays in the
    // file.
    EXPECT_NE(test::readFile(file).find("[other]\nkey=1"), std::string::npos);
}

TEST(ViewSettings, DamagedOrOutOfRangeValueGivesTheNormalLevel)
{
    struct Case {
        const char* bytes;
        double level;
    };
    // Section and key names match regardless of case. Only whole numbers from 30 to 500 are
    // accepted, so 29, 501, a negative, a decimal, a percent sign, an empty value, an overflowing
    // number, text and binary bytes all give 1.0.
    const Case cases[] = {
        {"[view]\nzoom=150\n", 1.5},
        {"[VIEW]\nZoom=500\n", 5.0},
        {"[view]\nzoom=30\n", 0.3},
        {"[view]\nzoom=29\n", 1.0},
        {"[view]\nzoom=501\n", 1.0},
        {"[view]\nzoom=-120\n", 1.0},
        {"[view]\nzoom=1.5\n", 1.0},
        {"[view]\nzoom=120%\n", 1.0},
        {"[view]\nzoom=\n", 1.0},
        {"[view]\nzoom=99999999999999999999\n", 1.0},
        {"[view]\nzoom=abc\n", 1.0},
        {"\xff\xfe\x00garbage\n", 1.0},
        {"", 1.0},
    };
    test::TempDir dir;
    const std::string file = dir.file("view.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(file, c.bytes);
        EXPECT_DOUBLE_EQ(readZoom(file), c.level);
    }
}

TEST(ViewSettings, FolderThatRefusesWritesThrowsAndKeepsTheOldLevel)
{
    test::TempDir dir;
    const std::string file = dir.file("view.ini");
    saveZoom(file, 1.5);
    // The guard makes the folder refuse writes while it lives; when active() is false the platform
    // offers no such means and the test skips.
    test::ReadOnlyFolder locked(dir.path().string());
    if (!locked.active())
        GTEST_SKIP() << "no way to make a folder refuse writes here";
    EXPECT_THROW(saveZoom(file, 2.0), IniError);
    // A failed save must leave the file as it was, so the earlier level still reads back.
    EXPECT_DOUBLE_EQ(readZoom(file), 1.5);
}

}  // namespace
}  // namespace quendrix
