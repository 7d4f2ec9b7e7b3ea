// The settings files and the keyring: what a start reads, a save writes and a fault leaves.
#include "settings/Settings.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ReadOnlyFolder.h"
#include "ServiceConfig.h"
#include "TempDir.h"
#include "Utf16.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "settings/CredentialStore.h"
#include "settings/IniFile.h"

namespace quendrix {
namespace {

using test::readFile;
using test::utf16;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These tests see no session bus, so the remembered password takes the file form.
const bool withoutBus = [] {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The lambda runs once during static initialization of this file, before any test starts, so
    // every test here runs with both variables cleared.
    return true;
}();

// Encrypts with the same appkey the settings code uses. The tests compare file bytes exactly
// against E's output, so they rely on the same text always giving the same cipher text.
std::string E(const std::string& text)
{
    return encryptText(text, appkey);
}

// D is the built-in URL, and old is a stored URL that differs from it, so each check can tell
// which source set weburl.
const std::string D = kDefaultWeburl;
const std::string old = "http://old.example/";

// cfgfile, urlfile and weburl are the settings globals under test. Pointing the two paths into a
// fresh temp folder keeps every test away from real files.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfile = dir.file("config.ini");
        urlfile = dir.file("url.ini");
        weburl = kDefaultWeburl;
    }
    // Resetting weburl after each test keeps one test's URL from becoming the next test's starting
    // state.
    void TearDown() override { weburl = kDefaultWeburl; }

    // Returns nullopt when the file does not exist, so a case can tell a file that should be
    // absent from an empty file.
    std::optional<std::string> contents(const std::string& path)
    {
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return readFile(path);
    }

    test::TempDir dir;
};

// Each case lays down url.ini and config.ini, or leaves either one out, then runs readconfig. It
// then checks the resulting weburl, the remembered login, both files afterwards and the problem
// list.
struct StartCase {
    const char* name;
    std::optional<std::string> urlIni;
    std::optional<std::string> configIni;
    // The URL readconfig must leave in the global weburl.
    std::string weburl;
    // Whether autosave counts as set, which decides whether user and password are returned.
    bool remembered;
    std::string user;
    std::string password;
    std::optional<std::string> configAfter;  // nothing: config.ini unchanged
    std::string problem;                     // the key named in the one problem, if any
};

TEST_F(Settings, StartingStates)
{
    const std::string logins = "[LOGCONFIG]\nUxm=" + E("张三") + "\nUmm=" + E("p w|1") + "\n";
    const std::string stored = "[webserver]\nurl=" + E(old) + "\n";
    const std::string withAutosave =
        stored + "[LOGCONFIG]\nUxm=" + E("张三") + "\nUmm=" + E("p w|1") + "\nautosave=";
    // Worked rows: "url.ini with url=" keeps the stored old URL and leaves config.ini alone, but
    // with no config.ini it falls back to D and writes it. For autosave, "1" and "0x1" count as
    // set, while "0", "0x", "yes" and a missing key do not. A URL that is not cipher text drops
    // weburl back to D, leaves the file unchanged and reports the key. Letter case and spaces in
    // url.ini are tolerated, and config.ini is rewritten with lower-case "[webserver]" and "url".
    const StartCase cases[] = {
        {"no files", {}, {}, D, false, "", "", "[webserver]\nurl=" + E(D) + "\n", ""},
        {"url.ini only",
         "[webserver]\nurl=http://a.example/\n",
         {},
         "http://a.example/",
         false,
         "",
         "",
         "[webserver]\nurl=" + E("http://a.example/") + "\n",
         ""},
        {"url.ini replaces the stored URL", "[webserver]\nurl=http://a.example/\n",
         stored + "[LOGCONFIG]\nautosave=0\n", "http://a.example/", false, "", "",
         "[webserver]\nurl=" + E("http://a.example/") + "\n[LOGCONFIG]\nautosave=0\n", ""},
        {"url.ini in other letter case", "[WebServer]\nURL = http://b.example/ \n", stored,
         "http://b.example/", false, "", "", "[webserver]\nurl=" + E("http://b.example/") + "\n",
         ""},
        {"url.ini with a Chinese name",
         "[webserver]\nurl=http://例子.测试/\n",
         {},
         "http://例子.测试/",
         false,
         "",
         "",
         "[webserver]\nurl=" + E("http://例子.测试/") + "\n",
         ""},
        {"url.ini without the key", "[webserver]\nother=1\n", stored, D, false, "", "",
         "[webserver]\nurl=" + E(D) + "\n", ""},
        {"url.ini without the section", "; nothing\n", stored, D, false, "", "",
         "[webserver]\nurl=" + E(D) + "\n", ""},
        {"url.ini with url=", "[webserver]\nurl=\n", stored, old, false, "", "", {}, ""},
        {"url.ini with url=, no config.ini",
         "[webserver]\nurl=\n",
         {},
         D,
         false,
         "",
         "",
         "[webserver]\nurl=" + E(D) + "\n",
         ""},
        {"config.ini without webserver/url",
         {},
         "[LOGCONFIG]\nautosave=0\n",
         D,
         false,
         "",
         "",
         {},
         ""},
        {"config.ini, other letter case",
         {},
         "[WebServer]\nURL=" + E(old) + "\n[logconfig]\nAUTOSAVE=1\nuxm=" + E("张三") +
             "\nUMM=" + E("p w|1") + "\n",
         old,
         true,
         "张三",
         "p w|1",
         {},
         ""},
        {"autosave missing", {}, stored + logins, old, false, "", "", {}, ""},
        {"autosave 0", {}, withAutosave + "0\n", old, false, "", "", {}, ""},
        {"autosave 1", {}, withAutosave + "1\n", old, true, "张三", "p w|1", {}, ""},
        {"autosave 0x1", {}, withAutosave + "0x1\n", old, true, "张三", "p w|1", {}, ""},
        {"autosave 0x", {}, withAutosave + "0x\n", old, false, "", "", {}, ""},
        {"autosave text", {}, withAutosave + "yes\n", old, false, "", "", {}, ""},
        {"Uxm missing",
         {},
         stored + "[LOGCONFIG]\nUmm=" + E("pw") + "\nautosave=1\n",
         old,
         true,
         "",
         "pw",
         {},
         ""},
        {"Umm missing",
         {},
         stored + "[LOGCONFIG]\nUxm=" + E("u") + "\nautosave=1\n",
         old,
         true,
         "u",
         "",
         {},
         ""},
        {"Uxm and Umm empty",
         {},
         stored + "[LOGCONFIG]\nUxm=\nUmm=\nautosave=1\n",
         old,
         true,
         "",
         "",
         {},
         ""},
        {"Uxm not cipher text",
         {},
         stored + "[LOGCONFIG]\nUxm=张三\nUmm=" + E("pw") + "\nautosave=1\n",
         old,
         true,
         "",
         "pw",
         {},
         "LOGCONFIG/Uxm"},
        {"Umm not cipher text",
         {},
         stored + "[LOGCONFIG]\nUxm=" + E("u") + "\nUmm=zz99\nautosave=1\n",
         old,
         true,
         "u",
         "",
         {},
         "LOGCONFIG/Umm"},
        {"url not cipher text",
         {},
         "[webserver]\nurl=http://plain.example/\n",
         D,
         false,
         "",
         "",
         {},
         "webserver/url"},
        {"url empty", {}, "[webserver]\nurl=\n", D, false, "", "", {}, ""},
        {"url.ini in UTF-16",
         utf16("[webserver]\r\nurl=http://例子.测试/\r\n"),
         {},
         "http://例子.测试/",
         false,
         "",
         "",
         "[webserver]\nurl=" + E("http://例子.测试/") + "\n",
         ""},
        {"both in UTF-16", utf16("[webserver]\r\nurl=http://a.example/\r\n"),
         utf16("; 设置\r\n[webserver]\r\nurl=" + E(old) + "\r\n"), "http://a.example/", false, "",
         "", utf16("; 设置\r\n[webserver]\r\nurl=" + E("http://a.example/") + "\r\n"), ""},
        {"config.ini in UTF-16",
         {},
         utf16(withAutosave + "1\n"),
         old,
         true,
         "张三",
         "p w|1",
         {},
         ""},
    };
    // One loop over all rows shares a single fixture, so each round must clear whatever the
    // previous row left behind.
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // std::filesystem::remove returns false without throwing when the file is absent, so rows
        // that lack a file need no special case.
        std::filesystem::remove(cfgfile);
        std::filesystem::remove(urlfile);
        if (c.urlIni)
            writeFile(urlfile, *c.urlIni);
        if (c.configIni)
            writeFile(cfgfile, *c.configIni);
        // weburl is reset so an expected D comes from readconfig itself, not from the previous
        // row.
        weburl = kDefaultWeburl;

        const ConfigResult result = readconfig();

        EXPECT_EQ(weburl, c.weburl);
        EXPECT_EQ(result.remembered, c.remembered);
        EXPECT_EQ(result.user, c.user);
        EXPECT_EQ(result.password, c.password);
        // url.ini is never rewritten in any row; readconfig only copies its URL into config.ini.
        EXPECT_EQ(contents(urlfile), c.urlIni);
        // With no configAfter, config.ini must match its input byte for byte, or stay absent when
        // the row did not create it.
        EXPECT_EQ(contents(cfgfile), c.configAfter ? c.configAfter : c.configIni);
        if (!c.problem.empty()) {
            // Exactly one problem is expected, in a fixed form: the file's path, then the
            // "section/key" that held something other than cipher text.
            EXPECT_THAT(result.problems, ElementsAre("配置文件 " + cfgfile + " 中 " + c.problem +
                                                     " 的值不是有效的密文，已忽略。"));
        } else {
            EXPECT_THAT(result.problems, IsEmpty());
        }
    }
}

// url.ini is read again at every start. A URL stored in config.ini after the first start is
// overwritten by url.ini's URL rather than taking its place.
TEST_F(Settings, UrlIniWinsAtEveryStart)
{
    writeFile(urlfile, "[webserver]\nurl=http://a.example/\n");
    readconfig();
    IniFile(cfgfile).writeString("webserver", "url", E("http://changed.example/"));
    weburl = kDefaultWeburl;
    readconfig();
    EXPECT_EQ(weburl, "http://a.example/");
    EXPECT_EQ(readFile(urlfile), "[webserver]\nurl=http://a.example/\n");
}

TEST_F(Settings, SavedLoginComesBackAtTheNextStart)
{
    // With no files present, this start writes the default URL into config.ini. savelogin then
    // appends its section after a blank line.
    readconfig();
    // The spaces around the password are part of it: they come back unchanged, unlike the trimmed
    // values of url.ini.
    savelogin("张三", " p w|1 ");
    EXPECT_EQ(readFile(cfgfile), "[webserver]\nurl=" + E(D) + "\n\n[LOGCONFIG]\nUxm=" + E("张三") +
                                     "\nUmm=" + E(" p w|1 ") + "\nautosave=1\n");

    weburl = kDefaultWeburl;
    const ConfigResult result = readconfig();
    EXPECT_TRUE(result.remembered);
    EXPECT_EQ(result.user, "张三");
    EXPECT_EQ(result.password, " p w|1 ");

    // A second save replaces the three values in place; the file keeps a single LOGCONFIG section.
    savelogin("李四", "other");
    const ConfigResult again = readconfig();
    EXPECT_EQ(again.user, "李四");
    EXPECT_EQ(again.password, "other");
}

TEST_F(Settings, SavedLoginKeepsTheEncodingOfConfigIni)
{
    const std::string stored = "[webserver]\r\nurl=" + E(old) + "\r\n";
    // config.ini in UTF-16 with CRLF line ends: savelogin must write back in that same encoding
    // and line-end style, and the next start must read it.
    writeFile(cfgfile, utf16(stored));
    savelogin("张三", "pw");
    EXPECT_EQ(readFile(cfgfile), utf16(stored + "\r\n[LOGCONFIG]\r\nUxm=" + E("张三") +
                                       "\r\nUmm=" + E("pw") + "\r\nautosave=1\r\n"));
    const ConfigResult result = readconfig();
    EXPECT_EQ(weburl, old);
    EXPECT_EQ(result.user, "张三");
    EXPECT_EQ(result.password, "pw");
}

TEST_F(Settings, SaveLoginWithoutConfigIniCreatesIt)
{
    // Without a prior start, config.ini is created holding only the login section, with no
    // webserver section.
    savelogin("u", "p");
    EXPECT_EQ(readFile(cfgfile),
              "[LOGCONFIG]\nUxm=" + E("u") + "\nUmm=" + E("p") + "\nautosave=1\n");
}

// A config.ini copied in under umask 022 is readable by everyone; once it holds the password
// it is its owner's alone.
TEST_F(Settings, PasswordInTheFileMakesItOwnerOnly)
{
    // EXPECT_EQ rather than ASSERT_EQ is used here because gtest's ASSERT macros can only appear
    // in functions that return void.
    const auto mode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(cfgfile.c_str(), &status), 0);
        return status.st_mode & 07777;
    };
    // The modes cover read access for group and others, write access for everyone, and each of
    // those alone.
    for (const mode_t before : {mode_t(0644), mode_t(0666), mode_t(0640), mode_t(0604)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << before);
        writeFile(cfgfile, "[webserver]\nurl=" + E(old) + "\n");
        ASSERT_EQ(::chmod(cfgfile.c_str(), before), 0);
        // A start that finds a stored URL and no url.ini writes nothing, so the mode must not
        // change yet.
        readconfig();
        EXPECT_EQ(mode(), before) << "no password yet";

        savelogin("u", "p");
        EXPECT_EQ(mode(), 0600u);

        // A file that already held it before this change was made.
        ASSERT_EQ(::chmod(cfgfile.c_str(), before), 0);
        // Saving again after the loose mode is restored shows that every save narrows the file to
        // 0600, not only the save that first adds the password.
        savelogin("u", "p");
        EXPECT_EQ(mode(), 0600u);
        EXPECT_EQ(readconfig().password, "p");
    }
}

TEST_F(Settings, ProblemNamesAPathThatIsNotUtf8InText)
{
    std::filesystem::create_directory(dir.path() / "\xD6\xD0\xCE\xC4");
    cfgfile = dir.file("\xD6\xD0\xCE\xC4/config.ini");
    // A plain-text URL produces exactly one problem, and that problem's text names a path whose
    // folder bytes are not UTF-8.
    writeFile(cfgfile, "[webserver]\nurl=http://plain.example/\n");
    const ConfigResult result = readconfig();
    ASSERT_EQ(result.problems.size(), 1u);
    const std::string& text = result.problems[0];
    EXPECT_TRUE(g_utf8_validate(text.data(), gssize(text.size()), nullptr)) << text;
    // The ASCII tail of the path and the key name must still read verbatim after the rest is made
    // valid UTF-8.
    EXPECT_THAT(text, ::testing::HasSubstr("/config.ini 中 webserver/url"));
}

TEST_F(Settings, FailedWritesRaiseAndLeaveTheFiles)
{
    const std::string before = "[webserver]\nurl=" + E(old) + "\n";
    writeFile(cfgfile, before);
    test::ReadOnlyFolder readOnly(dir.path().string());
    if (!readOnly.active())
        GTEST_SKIP() << "this machine offers no way to make a folder read-only";

    // Nothing to write: the start goes through.
    EXPECT_NO_THROW(readconfig());
    EXPECT_EQ(weburl, old);

    EXPECT_THROW(savelogin("u", "p"), IniError);
    EXPECT_EQ(readFile(cfgfile), before);
}

// Because url.ini supplies a URL, readconfig has to rewrite config.ini. The read-only folder makes
// that write fail, and the start must raise before taking in any setting.
TEST_F(Settings, FailedWriteAtStartRaisesBeforeAnythingIsRead)
{
    std::filesystem::create_directory(dir.path() / "ro");
    cfgfile = dir.file("ro/config.ini");
    urlfile = dir.file("ro/url.ini");
    writeFile(urlfile, "[webserver]\nurl=http://a.example/\n");
    const std::string before = "[webserver]\nurl=" + E(old) + "\n[LOGCONFIG]\nautosave=1\n";
    writeFile(cfgfile, before);
    {
        test::ReadOnlyFolder readOnly(dir.file("ro"));
        if (!readOnly.active())
            GTEST_SKIP() << "this machine offers no way to make a folder read-only";
        EXPECT_THROW(readconfig(), IniError);
        // weburl still holds the default, so the URL from url.ini was not applied before the write
        // failed.
        EXPECT_EQ(weburl, D);
    }
    EXPECT_EQ(readFile(cfgfile), before);

    // Second part: with no files at all, the start must try to create config.ini with the default
    // URL, fail, and leave no file behind.
    std::filesystem::remove(cfgfile);
    std::filesystem::remove(urlfile);
    test::ReadOnlyFolder readOnly(dir.file("ro"));
    EXPECT_THROW(readconfig(), IniError);
    EXPECT_FALSE(std::filesystem::exists(cfgfile));
}

TEST(SettingsPaths, BesideTheProgramFileWhateverTheWorkingFolder)
{
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // programFolder ends in '/' and is the folder holding this test program, whose file is named
    // settings_test.
    EXPECT_TRUE(std::filesystem::exists(folder + "settings_test"));

    const auto working = std::filesystem::current_path();
    // The working folder is changed to "/" around setpaths, so the paths can only come out right
    // if they are built from the program's folder.
    std::filesystem::current_path("/");
    setpaths();
    // The old working folder is restored before the checks, so a failing check cannot leave later
    // tests running in "/".
    std::filesystem::current_path(working);
    EXPECT_EQ(cfgfile, folder + "config.ini");
    EXPECT_EQ(urlfile, folder + "url.ini");
}

TEST(NoBus, NoKeyringWithoutASessionBus)
{
    // With no bus address set, open returns nullptr; the same holds for an address naming a socket
    // that does not exist.
    EXPECT_EQ(CredentialStore::open(), nullptr);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(CredentialStore::open(), nullptr);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace quendrix
