// Where the client's files live: beside a program run from its own folder, in the user's and
// the system's folders for an installed one. Real folders in a temporary tree.
#include "settings/Locations.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace quendrix {
namespace {

using test::writeFile;

// Each test gets its own temporary folder, so the trees it builds never meet another test's.
class LocationsTest : public ::testing::Test {
protected:
    // A tree as "cmake --install" with DESTDIR makes it: root/usr/bin and root/usr/share.
    std::string installTree()
    {
        // The share/quendrix folder beside bin is what the tests treat as the mark of an install;
        // the skin folder inside it is where they expect an installed program's skin.
        std::filesystem::create_directories(m_dir.file("root/usr/bin"));
        std::filesystem::create_directories(m_dir.file("root/usr/share/quendrix/skin"));
        // The trailing slash matters: the expected paths are built by appending file names
        // straight onto the program folder.
        return m_dir.file("root/usr/bin/");
    }
    // Passed to locationsFor as the user's config home; the fixture itself never creates this
    // folder.
    std::string home() const { return m_dir.file("home/.config"); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    test::TempDir m_dir;
};

TEST_F(LocationsTest, PortableFolderKeepsEverythingBesideTheProgram)
{
    // A bin folder without share/quendrix beside it is no install either.
    for (const char* folder : {"portable/", "other/bin/"}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(file(folder));
        // The folder path, with its trailing slash, is passed as the program's place.
        const std::string program = file(folder);
        const Locations where = locationsFor(program, home());
        EXPECT_FALSE(where.installed);
        EXPECT_EQ(where.configFile, program + "config.ini");
        EXPECT_EQ(where.urlFile, program + "url.ini");
        EXPECT_EQ(where.skinFolder, program + "skin");
        // In the portable layout settingsHome is expected to stay empty.
        EXPECT_EQ(where.settingsHome, "");
    }
}

TEST_F(LocationsTest, InstalledKeepsSettingsInTheUsersFolderAndFindsTheSharedSkin)
{
    const std::string program = installTree();
    const Locations where = locationsFor(program, home());
    EXPECT_TRUE(where.installed);
    EXPECT_EQ(where.configFile, home() + "/quendrix/config.ini");
    EXPECT_EQ(where.skinFolder, file("root/usr/share/quendrix/skin"));
    EXPECT_EQ(where.settingsHome, home() + "/quendrix");
}

TEST_F(LocationsTest, UsersFolderIsXdgConfigHomeWhenAbsoluteElseDotConfigInTheHome)
{
    const std::string program = installTree();
    const std::string dotConfig = std::string(g_get_home_dir()) + "/.config";
    // Only an absolute value is used as given; empty, relative and tilde-prefixed values all fall
    // back to .config in the real home, so "~/.config" is not expanded.
    const std::pair<std::string, std::string> cases[] = {
        {home(), home()},
        {"/srv/settings", "/srv/settings"},
        {"", dotConfig},
        {"config", dotConfig},
        {"./config", dotConfig},
        {"../config", dotConfig},
        {"~/.config", dotConfig},
    };
    for (const auto& [configHome, folder] : cases) {
        const Locations where = locationsFor(program, configHome);
        EXPECT_EQ(where.settingsHome, folder + "/quendrix") << configHome;
        EXPECT_EQ(where.configFile, folder + "/quendrix/config.ini") << configHome;
    }
}

TEST_F(LocationsTest, UsersUrlFileWinsOverTheSystemsWhichWinsOverNone)
{
    const std::string program = installTree();
    const std::string user = home() + "/quendrix/url.ini";
    const std::string system = file("root/etc/quendrix/url.ini");
    // Neither: the user's place, which readconfig finds absent.
    EXPECT_EQ(locationsFor(program, home()).urlFile, user);
    // With only the system file present, it is chosen over the user's place, which does not exist
    // yet.
    std::filesystem::create_directories(file("root/etc/quendrix"));
    writeFile(system, "[webserver]\nurl=http://system/\n");
    EXPECT_EQ(locationsFor(program, home()).urlFile, system);
    std::filesystem::create_directories(home() + "/quendrix");
    // Once the user's file exists, it wins again over the system's.
    writeFile(user, "[webserver]\nurl=http://user/\n");
    EXPECT_EQ(locationsFor(program, home()).urlFile, user);
}

TEST_F(LocationsTest, SettingsFolderIsMadeAndKeptOwnerOnly)
{
    const Locations where = locationsFor(installTree(), home());
    // The folder is created here with mode 0700.
    prepareSettingsFolder(where);
    struct stat status {};
    ASSERT_EQ(::stat(where.settingsHome.c_str(), &status), 0);
    // Only the permission bits are compared, masking out the file type.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::chmod(where.settingsHome.c_str(), 0755);
    // A second call on a folder widened to 0755 narrows it back to 0700, so an existing folder is
    // repaired, not just left as it is.
    prepareSettingsFolder(where);
    ASSERT_EQ(::stat(where.settingsHome.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace quendrix
