// The safe save under the settings files: a write replaces the file whole, keeps its mode,
// writes through symbolic links, and a failed write raises and leaves the old file.
#include "settings/SafeFile.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ReadOnlyFolder.h"
#include "TempDir.h"
#include "settings/IniFile.h"

namespace quendrix {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;

// Collects the bare names of the entries directly inside the temp folder. Tests compare this list
// to show that a write leaves no temporary or backup file beside its target.
std::vector<std::string> folderEntries(const test::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make the comparison with
    // a literal list exact.
    std::sort(names.begin(), names.end());
    return names;
}

// The file starts at 0640. Each later check proves one rule: the mode carries over to the new
// file, and the inode differs, which an in-place truncate-and-rewrite would not produce. The
// content is replaced, and only config.ini stays in the folder.
TEST(SafeFile, WriteReplacesTheFileKeepingItsModeAndLeavesNothingBehind)
{
    test::TempDir dir;
    writeFile(dir.file("config.ini"), "[a]\nb=c\n");
    ASSERT_EQ(::chmod(dir.file("config.ini").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("config.ini").c_str(), &before), 0);

    IniFile(dir.file("config.ini")).writeString("a", "b", "d");

    struct stat after {};
    ASSERT_EQ(::stat(dir.file("config.ini").c_str(), &after), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's name
    EXPECT_EQ(readFile(dir.file("config.ini")), "[a]\nb=d\n");
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"config.ini"});
}

TEST(SafeFile, NewFileIsReadableByItsOwnerOnly)
{
    // 0600 & ~umaskValue is 0600 for all three masks, because none of them clears an owner bit. So
    // the new file must be 0600 under a loose umask (0) as well as a strict one (077).
    for (const mode_t umaskValue : {mode_t(022), mode_t(077), mode_t(0)}) {
        test::TempDir dir;
        // umask returns the mask it replaces; that mask is put back straight after the write so
        // later cases and tests run under the original umask.
        const mode_t mask = ::umask(umaskValue);
        IniFile(dir.file("config.ini")).writeString("a", "b", "c");
        ::umask(mask);
        struct stat created {};
        ASSERT_EQ(::stat(dir.file("config.ini").c_str(), &created), 0);
        // Streaming the mask with std::oct makes a failure name the umask as it is usually
        // written, such as 22 or 77.
        EXPECT_EQ(created.st_mode & 07777, 0600u & ~umaskValue) << std::oct << umaskValue;
    }
}

// The user's redirection stays, whether or not the file it points to exists yet.
TEST(SafeFile, WritesThroughASymbolicLink)
{
    // Each case builds config.ini as a link, relative or absolute, either straight to
    // real/config.ini or through the link "middle".
    const struct {
        const char* name;
        std::optional<std::string> before;  // the target's bytes; nothing: no target yet
        bool absolute;
        bool chained;  // config.ini -> middle -> real/config.ini
    } cases[] = {
        {"existing target", "[a]\nb=c\n", false, false},
        {"missing target", {}, false, false},
        {"missing target, absolute link", {}, true, false},
        {"missing target through two links", {}, false, true},
        {"existing target through two links", "[a]\nb=c\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The real folder always exists, so with a missing target the link still points into an
        // existing folder and only the file is absent.
        std::filesystem::create_directory(dir.path() / "real");
        if (c.before)
            writeFile(dir.file("real/config.ini"), *c.before);
        // A relative target resolves against the folder holding the link, which is dir, so both
        // forms reach the same file.
        const std::string target = c.absolute ? dir.file("real/config.ini") : "real/config.ini";
        if (c.chained) {
            std::filesystem::create_symlink(target, dir.path() / "middle");
            std::filesystem::create_symlink("middle", dir.path() / "config.ini");
        } else {
            std::filesystem::create_symlink(target, dir.path() / "config.ini");
        }

        // Writing through a dangling link must create the target file rather than replace the
        // link.
        IniFile(dir.file("config.ini")).writeString("a", "b", "linked");

        // The link itself must survive: the new content goes to the file it names, not over
        // config.ini.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "config.ini"));
        // is_symlink is false for a path that does not exist, so in the unchained cases this also
        // checks that no "middle" appears.
        EXPECT_EQ(std::filesystem::is_symlink(dir.path() / "middle"), c.chained);
        EXPECT_EQ(readFile(dir.file("real/config.ini")), "[a]\nb=linked\n");
        // Reading back through the link must find the written value, which shows that reads and
        // writes resolve the same file.
        EXPECT_EQ(IniFile(dir.file("config.ini")).readString("a", "b", ""), "linked");
        const std::vector<std::string> entries =
            c.chained ? std::vector<std::string>{"config.ini", "middle", "real"}
                      : std::vector<std::string>{"config.ini", "real"};
        EXPECT_EQ(folderEntries(dir), entries);
    }

    // A loop of links is no file to write to.
    test::TempDir dir;
    std::filesystem::create_symlink("config.ini", dir.path() / "config.ini");
    EXPECT_THROW(IniFile(dir.file("config.ini")).writeString("a", "b", "c"), IniError);
    // The failed write leaves the self-pointing link as it was instead of putting a regular file
    // in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "config.ini"));
}

TEST(SafeFile, FailedWriteRaisesAndLeavesTheOldFile)
{
    test::TempDir dir;
    const std::string before = "[webserver]\nurl=OLD\n";
    writeFile(dir.file("config.ini"), before);
    IniFile ini(dir.file("config.ini"));
    {
        // The guard is scoped to this block, so it has ended before the final checks on the file
        // and the folder run.
        test::ReadOnlyFolder readOnly(dir.path().string());
        if (!readOnly.active())
            GTEST_SKIP() << "this machine offers no way to make a folder read-only";
        // A try/catch is used instead of EXPECT_THROW so the message text can be checked as well
        // as the exception type.
        try {
            ini.writeString("webserver", "url", "NEW");
            ADD_FAILURE() << "the write into a read-only folder went through";
        } catch (const IniError& error) {
            // The message must contain the fixed failure text followed by the full path of the
            // file.
            EXPECT_THAT(error.what(), HasSubstr("无法写入设置文件 " + dir.file("config.ini")));
        }
        // Deleting a key is also a write, so it must fail in the same way.
        EXPECT_THROW(ini.deleteKey("webserver", "url"), IniError);
        // Creating a new file in the read-only folder must fail too.
        EXPECT_THROW(IniFile(dir.file("new.ini")).writeBool("a", "b", true), IniError);
        // After three failed writes, a read still returns the old value.
        EXPECT_EQ(ini.readString("webserver", "url", ""), "OLD");
    }
    EXPECT_EQ(readFile(dir.file("config.ini")), before);
    // A failed write must leave no temporary file behind in the folder.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"config.ini"});
}

TEST(SafeFile, WriteRaisesWhenTheFolderIsNoFolder)
{
    test::TempDir dir;
    writeFile(dir.file("file"), "not a folder");
    // Three cases must each raise: the parent is a regular file, the parent does not exist, and
    // the target is itself a folder.
    EXPECT_THROW(IniFile(dir.file("file") + "/config.ini").writeString("a", "b", "c"), IniError);
    EXPECT_THROW(IniFile(dir.file("missing") + "/config.ini").writeString("a", "b", "c"), IniError);
    std::filesystem::create_directory(dir.path() / "config.ini");
    EXPECT_THROW(IniFile(dir.file("config.ini")).writeString("a", "b", "c"), IniError);
    // The regular file that was used as a parent must be left untouched.
    EXPECT_EQ(readFile(dir.file("file")), "not a folder");
}

// The message box shows UTF-8 only; a folder name in GBK would cut its text short.
// The message box shows UTF-8 only; a folder name in GBK would cut its text short.
TEST(SafeFile, ErrorNamesAPathThatIsNotUtf8InText)
{
    test::TempDir dir;
    const std::string folder = dir.file("\xD6\xD0\xCE\xC4");  // 中文 in GBK, not made
    // The folder is never created, so the write fails, and the error text has to carry a path
    // whose bytes are not UTF-8.
    try {
        IniFile(folder + "/config.ini").writeString("a", "b", "c");
        ADD_FAILURE() << "a write into a missing folder went through";
    } catch (const IniError& error) {
        const std::string text = error.what();
        // Passing the size makes g_utf8_validate check the whole string, including any bytes after
        // an embedded NUL.
        EXPECT_TRUE(g_utf8_validate(text.data(), gssize(text.size()), nullptr)) << text;
        // The valid UTF-8 part of the path, the temp folder, must still appear verbatim in the
        // message.
        EXPECT_THAT(text, HasSubstr(dir.path().string()));
        // The end of the path, followed by the full-width colon that separates it from the rest of
        // the message, must survive the conversion.
        EXPECT_THAT(text, HasSubstr("/config.ini："));
    }
}

}  // namespace
}  // namespace quendrix
