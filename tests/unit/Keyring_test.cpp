// Run by with-keyring.sh inside a session bus of its own: NoSecretService.* before a keyring
// daemon runs on that bus, Keyring.* once gnome-keyring runs there, unlocked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
        weburl = defaultWeburl;
    }
    void TearDown() override { weburl = defaultWeburl; }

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
    writeFile(cfgfile, "[webserver]\nurl=" + E(defaultWeburl) + "\n");
    savelogin("张三", "s3cret pw|1");

    EXPECT_EQ(readFile(cfgfile), "[webserver]\nurl=" + E(defaultWeburl) +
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

}  // namespace
}  // namespace quendrix
