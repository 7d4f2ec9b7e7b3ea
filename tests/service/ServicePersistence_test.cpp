// What the service keeps in its folder outlives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "RunningService.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"
#include "service/store/Database.h"

namespace quendrix::service {
namespace {

// Tests that the service's folder keeps its state across restarts: accounts and open sessions
// survive, seeding runs only once, no password is stored in clear, the folder and database files
// are narrowed to the owner, and an older database gains the sessions_closed index. The login and
// online helpers build enciphered requests with fixed tokens and machineA, then split or read the
// replies. Each test makes its own TempFolder, so every service starts from an empty folder that
// is removed afterwards. Ten characters, the token the login request carries; an accepted login
// answers with loginProof encrypted under this same token.
constexpr char token10[] = "Tok0123456";
constexpr char token8[] = "Ab12Cd34";

// Returns the reply's fields; the request's fields are joined with '|'.
std::vector<std::string> login(RunningService& service, const std::string& user,
                               const std::string& password)
{
    return replyFields(
        service.get("api/login.asp?str=" + requestCipher({token10, user, password, machineA}, '|'))
            .body);
}

std::string online(RunningService& service, const std::string& user)
{
    // The online request joins its fields with ',' and its reply is read with the same token8 it
    // carried.
    return reportWord(
        service.get("api/online.asp?str=" + requestCipher({token8, "1", user, machineA}, ',')).body,
        token8);
}

TEST(ServicePersistence, AccountsAndLiveSessionsSurviveARestart)
{
    TempFolder folder;
    RunningService service(folder.path());
    auto reg = replyFields(
        service.get("api/reg.asp?str=" + requestCipher({"dora", "secret12", "", machineA}, '|'))
            .body);
    ASSERT_EQ(reg[0], "1");
    // Field 2 equal to the proof under token10 is what an accepted login looks like.
    ASSERT_EQ(login(service, "dora", "secret12")[2], encryptText(loginProof, token10));
    // Kept so the page can be compared after the restart; articles seeded a second time would
    // change it.
    auto channelBefore = service.get("form/main_1.asp?co=1&sjs=abcde").body;

    service.restart();

    // The session opened before the restart is still acknowledged, so it was read back from the
    // folder.
    EXPECT_EQ(online(service, "dora"), onlineAck);
    EXPECT_EQ(login(service, "dora", "secret12")[2], encryptText(loginProof, token10));
    // A refused login carries its message in field 3.
    EXPECT_EQ(login(service, "dora", "wrong-one")[3], "用户名或密码错误");
    // Seeded once: the demo account is not made twice, the articles are not doubled.
    auto demoAgain =
        replyFields(service
                        .get("api/reg.asp?str=" +
                             requestCipher({Service::kDemoName, "other123", "", machineA}, '|'))
                        .body);
    // "0" is the refusal of a taken name, so the demo account from the first start is still there
    // and was not created again.
    EXPECT_EQ(demoAgain[0], "0");
    EXPECT_EQ(login(service, Service::kDemoName, Service::kDemoPassword)[2],
              encryptText(loginProof, token10));
    EXPECT_EQ(service.get("form/main_1.asp?co=1&sjs=abcde").body, channelBefore);
}

TEST(ServicePersistence, TheDatabaseHoldsAHashNotThePassword)
{
    TempFolder folder;
    {
        RunningService service(folder.path());
        // The service is destroyed at the end of the block, before its files are read.
        service.get("api/reg.asp?str=" +
                    requestCipher({"erin", "Unique-Pass-77", "", machineA}, '|'));
    }
    // Every file in the folder is scanned, the write-ahead and shared-memory files included, for
    // both passwords as raw bytes.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(bytes.find("Unique-Pass-77"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(Service::kDemoPassword), std::string::npos) << entry.path();
    }
}

// The mode bits of a path, as ls shows them in octal.
unsigned modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    // 01000 lies outside the 0777 range, so a path that cannot be read never equals an expected
    // mode and the test fails instead.
    if (::stat(path.c_str(), &info) != 0)
        return 01000;
    // Keeps only the permission bits; a directory with st_mode 040700 gives 0700.
    return info.st_mode & 0777;
}

TEST(ServicePersistence, TheFolderAndTheDatabaseFilesAreTheOwnersAloneInAFolderMadeOpen)
{
    TempFolder folder;
    auto data = folder.path() / "state";
    std::filesystem::create_directory(data);
    ::chmod(data.c_str(), 0755);
    RunningService service(data);
    // The service has to have used its database before the modes of its files are checked.
    ASSERT_EQ(login(service, Service::kDemoName, Service::kDemoPassword)[2],
              encryptText(loginProof, token10));
    EXPECT_EQ(modeOf(data), 0700u);
    for (const char* name : {"service.db", "service.db-wal", "service.db-shm"})
        EXPECT_EQ(modeOf(data / name), 0600u) << name;

    // Files an older version left open are closed at the next start.
    service.restart();
    ::chmod(data.c_str(), 0755);
    ::chmod((data / "service.db").c_str(), 0644);
    // The modes were widened while the previous run was up, so only this start can narrow them
    // again.
    service.restart();
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "service.db"), 0600u);
}

// What SQLite plans for the clean-up of old sessions that every login runs.
std::string cleanUpPlan(const std::filesystem::path& file)
{
    Database db(file);
    auto lock = db.lock();
    // EXPLAIN QUERY PLAN describes the plan without deleting anything.
    auto st = db.prepare("EXPLAIN QUERY PLAN DELETE FROM sessions WHERE closed_at < 1");
    std::string plan;
    // Column 3 of SQLite's query-plan rows is the detail text, such as the index used.
    while (st.step())
        plan += st.text(3) + '\n';
    return plan;
}

TEST(ServicePersistence, OldSessionsAreFoundByIndexAlsoInADatabaseMadeWithoutIt)
{
    TempFolder folder;
    auto file = folder.path() / "service.db";
    {
        // Started and stopped only to create the database with the current schema.
        RunningService service(folder.path());
    }
    // On failure the whole plan is printed.
    EXPECT_NE(cleanUpPlan(file).find("INDEX sessions_closed"), std::string::npos)
        << cleanUpPlan(file);
    {
        Database db(file);
        auto lock = db.lock();
        // As builds before the index made it: version 1, without it.
        db.exec("DROP INDEX sessions_closed; PRAGMA user_version = 1");
    }
    // Confirms the index is really gone, so the later check shows that the service restored it.
    EXPECT_EQ(cleanUpPlan(file).find("INDEX sessions_closed"), std::string::npos);
    {
        // Started on the version-1 database, it has to bring the index back; the login checks that
        // it still works.
        RunningService service(folder.path());
        EXPECT_EQ(login(service, Service::kDemoName, Service::kDemoPassword)[2],
                  encryptText(loginProof, token10));
    }
    EXPECT_NE(cleanUpPlan(file).find("INDEX sessions_closed"), std::string::npos)
        << cleanUpPlan(file);
}

}  // namespace
}  // namespace quendrix::service
