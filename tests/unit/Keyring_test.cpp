// Run by with-keyring.sh inside a session bus of its own: NoSecretService.* before a keyring
// daemon runs on that bus, Keyring.* once gnome-keyring runs there, unlocked; LockedKeyring.* on
// a bus of its own, where it starts gnome-keyring itself.
#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ServiceConfig.h"
#include "TempDir.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "settings/CredentialStore.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;

std::string E(const std::string& text)
{
    return encryptText(text, appkey);
}

// What a command prints; the tests read the keyring with secret-tool, not with our code.
std::string output(const std::string& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return text;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    return text;
}

std::string secretsOwned()
{
    return output(
        "gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus "
        "-m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets");
}

class KeyringFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfile = dir.file("config.ini");
        urlfile = dir.file("url.ini");
        weburl = kDefaultWeburl;
    }
    void TearDown() override { weburl = kDefaultWeburl; }

    std::string lookup(const std::string& user)
    {
        return output("secret-tool lookup config '" + cfgfile + "' user '" + user + "'");
    }
    std::string search()
    {
        return output("secret-tool search --all config '" + cfgfile + "' 2>&1");
    }

    test::TempDir dir;
};

using NoSecretService = KeyringFiles;

TEST_F(NoSecretService, ABusWithoutAKeyringGivesTheFileFormAndStartsNone)
{
    ASSERT_THAT(secretsOwned(), HasSubstr("false"));
    EXPECT_EQ(CredentialStore::open(), nullptr);

    savelogin("张三", "pw 1");
    EXPECT_EQ(IniFile(cfgfile).readString("LOGCONFIG", "Umm", ""), E("pw 1"));
    const ConfigResult result = readconfig();
    EXPECT_EQ(result.password, "pw 1");
    EXPECT_THAT(secretsOwned(), HasSubstr("false"));
}

class Keyring : public KeyringFiles {
protected:
    static void SetUpTestSuite()
    {
        // The daemon claims its name a moment after it has started.
        for (int i = 0; i < 200 && !CredentialStore::open(); ++i)
            std::this_thread::sleep_for(50ms);
    }
    void SetUp() override
    {
        KeyringFiles::SetUp();
        keyring = CredentialStore::open();
        ASSERT_NE(keyring, nullptr) << "no Secret Service on this session bus";
    }

    std::unique_ptr<CredentialStore> keyring;
};

TEST_F(Keyring, SavedPasswordGoesToTheKeyringOnly)
{
    writeFile(cfgfile, "[webserver]\nurl=" + E(kDefaultWeburl) + "\n");
    savelogin("张三", "s3cret pw|1");

    EXPECT_EQ(readFile(cfgfile), "[webserver]\nurl=" + E(kDefaultWeburl) +
                                     "\n\n[LOGCONFIG]\nUxm=" + E("张三") + "\nautosave=1\n");
    EXPECT_EQ(lookup("张三"), "s3cret pw|1");
    const std::string items = search();
    EXPECT_THAT(items, HasSubstr("attribute.user = 张三"));
    EXPECT_THAT(items, HasSubstr("attribute.config = " + cfgfile));
    // Attributes are stored in the clear; the password is only the secret.
    for (std::size_t at = items.find("attribute."); at != std::string::npos;
         at = items.find("attribute.", at + 1))
        EXPECT_THAT(items.substr(at, items.find('\n', at) - at), Not(HasSubstr("s3cret")));

    const ConfigResult result = readconfig();
    EXPECT_TRUE(result.remembered);
    EXPECT_EQ(result.user, "张三");
    EXPECT_EQ(result.password, "s3cret pw|1");
}

TEST_F(Keyring, PasswordFoundInTheFileMovesToTheKeyring)
{
    const std::string head = "[webserver]\nurl=" + E("http://old.example/") +
                             "\n; kept\n[LOGCONFIG]\nUxm=" + E("李四") + "\n";
    writeFile(cfgfile, head + "Umm=" + E("from file") + "\nautosave=1\n");

    const ConfigResult result = readconfig();
    EXPECT_EQ(result.user, "李四");
    EXPECT_EQ(result.password, "from file");
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(weburl, "http://old.example/");
    EXPECT_EQ(readFile(cfgfile), head + "autosave=1\n");
    EXPECT_EQ(lookup("李四"), "from file");

    EXPECT_EQ(readconfig().password, "from file");
}

// A second Umm written by hand must not come back at the next start and replace the moved one.
TEST_F(Keyring, EveryPasswordInTheFileLeavesIt)
{
    const std::string head = "[LOGCONFIG]\nUxm=" + E("李四") + "\n";
    writeFile(cfgfile, head + "Umm=" + E("current") + "\numm=" + E("stale") + "\nautosave=1\n");

    EXPECT_EQ(readconfig().password, "current");
    EXPECT_EQ(readFile(cfgfile), head + "autosave=1\n");
    EXPECT_EQ(readconfig().password, "current");
    EXPECT_EQ(lookup("李四"), "current");
}

// A folder unzipped from an archive made on Windows has a GBK name, which the keyring takes
// in an escaped form; a UTF-8 path stays the attribute it always was, so kept items are found.
TEST_F(Keyring, AFolderNameThatIsNotUtf8IsKeptEscaped)
{
    const struct {
        const char* name;
        std::string folder;
        std::string attribute;  // after the temporary folder
    } cases[] = {
        {"UTF-8", "中文 %1", "/中文 %1/config.ini"},
        {"GBK", "\xD6\xD0\xCE\xC4 %1", "/%D6%D0%CE%C4%20%251/config.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(dir.path() / c.folder);
        cfgfile = dir.file(c.folder + "/config.ini");
        const std::string attribute =
            (c.attribute.starts_with("/%") ? "file://" : "") + dir.path().string() + c.attribute;

        savelogin("张三", "pw 1");
        EXPECT_THAT(readFile(cfgfile), Not(HasSubstr("Umm")));
        EXPECT_EQ(output("secret-tool lookup config '" + attribute + "' user 张三"), "pw 1");
        EXPECT_EQ(readconfig().password, "pw 1");
    }
}

TEST_F(Keyring, SavingAnotherLoginReplacesTheKeptPassword)
{
    savelogin("a", "first");
    savelogin("b", "second");
    const std::string items = search();
    EXPECT_EQ(items.find("attribute.user = a"), std::string::npos) << items;
    EXPECT_THAT(items, HasSubstr("attribute.user = b"));
    EXPECT_EQ(lookup("b"), "second");
    EXPECT_EQ(readconfig().password, "second");
}

TEST_F(Keyring, EachConfigFileKeepsItsOwnPassword)
{
    savelogin("u", "one");
    const std::string first = cfgfile;
    test::TempDir other;
    cfgfile = other.file("config.ini");
    savelogin("u", "two");
    EXPECT_EQ(readconfig().password, "two");
    cfgfile = first;
    EXPECT_EQ(readconfig().password, "one");
}

TEST_F(Keyring, NameChangedByHandFindsNoPassword)
{
    savelogin("u", "pw");
    IniFile(cfgfile).writeString("LOGCONFIG", "Uxm", E("someone else"));
    const ConfigResult result = readconfig();
    EXPECT_EQ(result.user, "someone else");
    EXPECT_EQ(result.password, "");
}

// The collection new items go to, locked at the start of every test. The daemon sends its
// prompts to gcr's stand-in of the desktop's prompter, which answers each one as the test queued
// it: the keyring's password, after a delay if one is set, or a dismissal.
class LockedKeyring : public KeyringFiles {
protected:
    static constexpr char service[] = "/org/freedesktop/secrets";
    static constexpr char keyringPassword[] = "quendrix";
    // Longer than any single call to the keyring may take; a user typing takes that long.
    static constexpr unsigned typingMs = 7000;

    static void SetUpTestSuite()
    {
        const std::string prompter = gcr_mock_prompter_start();
        output(std::string("printf ") + keyringPassword + " | GNOME_KEYRING_TEST_PROMPTER='" +
               prompter + "' gnome-keyring-daemon --unlock --daemonize --components=secrets");
        for (int i = 0; i < 200 && !CredentialStore::open(); ++i)
            std::this_thread::sleep_for(50ms);
    }
    static void TearDownTestSuite() { gcr_mock_prompter_stop(); }

    void SetUp() override
    {
        KeyringFiles::SetUp();
        ASSERT_NE(CredentialStore::open(), nullptr) << "no Secret Service on this session bus";
        gcr_mock_prompter_set_delay_msec(0);
        lock();
    }
    void TearDown() override
    {
        EXPECT_FALSE(gcr_mock_prompter_is_expecting()) << "a queued answer was never asked for";
        KeyringFiles::TearDown();
    }

    // A method of the Secret Service called over D-Bus, as any client calls it; this way
    // nothing prompts.
    static std::string call(const std::string& object, const std::string& method,
                            const std::string& arguments = "")
    {
        return output("gdbus call --session -d org.freedesktop.secrets -o " + object +
                      " -m org.freedesktop." + method + " " + arguments + " 2>&1");
    }
    // The object path of the collection new items go to; "/" when there is none.
    static std::string defaultCollection()
    {
        const std::string reply = call(service, "Secret.Service.ReadAlias", "default");
        const std::size_t from = reply.find('\'') + 1;
        return reply.substr(from, reply.find('\'', from) - from);
    }
    void lock()
    {
        call(service, "Secret.Service.Lock", "\"['" + defaultCollection() + "']\"");
        ASSERT_TRUE(locked());
    }
    bool locked()
    {
        return call(defaultCollection(), "DBus.Properties.Get",
                    "org.freedesktop.Secret.Collection Locked")
                   .find("true") != std::string::npos;
    }
    // The items kept for this config file, locked or not.
    std::string itemsOfThisFile()
    {
        return call(service, "Secret.Service.SearchItems", "\"{'config': '" + cfgfile + "'}\"");
    }
    // A remembered login kept in the keyring while it was unlocked; locked again after.
    void rememberedWhileUnlocked(const std::string& user, const std::string& password)
    {
        gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);
        savelogin(user, password);
        ASSERT_FALSE(locked());
        ASSERT_EQ(lookup(user), password);
        lock();
    }
};

TEST_F(LockedKeyring, SavingWaitsForTheUserToUnlockTheKeyring)
{
    gcr_mock_prompter_set_delay_msec(typingMs);
    gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);
    savelogin("张三", "s3cret");

    EXPECT_THAT(readFile(cfgfile), Not(HasSubstr("Umm")));
    EXPECT_FALSE(locked());
    EXPECT_EQ(lookup("张三"), "s3cret");
}

TEST_F(LockedKeyring, StartUpWaitsForTheUserToUnlockTheKeyring)
{
    rememberedWhileUnlocked("张三", "s3cret");
    gcr_mock_prompter_set_delay_msec(typingMs);
    gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);

    const ConfigResult result = readconfig();
    EXPECT_TRUE(result.remembered);
    EXPECT_EQ(result.user, "张三");
    EXPECT_EQ(result.password, "s3cret");
    EXPECT_FALSE(locked());
}

TEST_F(LockedKeyring, DismissedPromptAtSavingKeepsThePasswordInTheFileAndTheKeyringAsItWas)
{
    rememberedWhileUnlocked("张三", "old");
    const std::string kept = itemsOfThisFile();
    ASSERT_THAT(kept, HasSubstr(defaultCollection() + "/"));

    gcr_mock_prompter_expect_password_cancel();
    savelogin("张三", "new");
    EXPECT_EQ(IniFile(cfgfile).readString("LOGCONFIG", "Umm", ""), E("new"));
    EXPECT_TRUE(locked());
    EXPECT_EQ(itemsOfThisFile(), kept);

    // At the next start the password from the file is used, and stays there while the
    // keyring is not unlocked.
    gcr_mock_prompter_expect_password_cancel();
    EXPECT_EQ(readconfig().password, "new");
    EXPECT_EQ(IniFile(cfgfile).readString("LOGCONFIG", "Umm", ""), E("new"));
    EXPECT_EQ(itemsOfThisFile(), kept);
}

TEST_F(LockedKeyring, DismissedPromptAtStartUpLeavesThePasswordEmpty)
{
    rememberedWhileUnlocked("张三", "s3cret");
    gcr_mock_prompter_expect_password_cancel();

    const ConfigResult result = readconfig();
    EXPECT_TRUE(result.remembered);
    EXPECT_EQ(result.user, "张三");
    EXPECT_EQ(result.password, "");
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(locked());
}

// A desktop whose keyring has no collection for new items asks the user for the password of
// a new one: refused, the password stays in the file; given, the keyring is made and keeps it.
TEST_F(LockedKeyring, SavingWithNoKeyringToKeepItWaitsForTheUserToMakeOne)
{
    call(defaultCollection(), "Secret.Collection.Delete");
    ASSERT_EQ(defaultCollection(), "/");

    gcr_mock_prompter_expect_password_cancel();
    savelogin("张三", "s3cret");
    EXPECT_EQ(IniFile(cfgfile).readString("LOGCONFIG", "Umm", ""), E("s3cret"));
    EXPECT_EQ(defaultCollection(), "/");

    gcr_mock_prompter_set_delay_msec(typingMs);
    gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);
    savelogin("张三", "s3cret");
    EXPECT_THAT(readFile(cfgfile), Not(HasSubstr("Umm")));
    EXPECT_NE(defaultCollection(), "/");
    EXPECT_FALSE(locked());
    EXPECT_EQ(lookup("张三"), "s3cret");
}

}  // namespace
}  // namespace quendrix
