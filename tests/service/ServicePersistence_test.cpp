// What the service keeps in its folder outlives it.
#include <gtest/gtest.h>

#include <fstream>

#include "RunningService.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

namespace quendrix::service {
namespace {

constexpr char token10[] = "Tok0123456";
constexpr char token8[] = "Ab12Cd34";

std::vector<std::string> login(RunningService& service, const std::string& user,
                               const std::string& password)
{
    return replyFields(
        service.get("api/login.asp?str=" + requestCipher({token10, user, password, machineA}, '|'))
            .body);
}

std::string online(RunningService& service, const std::string& user)
{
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
    ASSERT_EQ(login(service, "dora", "secret12")[2], encryptText(loginProof, token10));
    auto channelBefore = service.get("form/main_1.asp?co=1&sjs=abcde").body;

    service.restart();

    EXPECT_EQ(online(service, "dora"), onlineAck);
    EXPECT_EQ(login(service, "dora", "secret12")[2], encryptText(loginProof, token10));
    EXPECT_EQ(login(service, "dora", "wrong-one")[3], "用户名或密码错误");
    // Seeded once: the demo account is not made twice, the articles are not doubled.
    auto demoAgain =
        replyFields(service
                        .get("api/reg.asp?str=" +
                             requestCipher({Service::demoName, "other123", "", machineA}, '|'))
                        .body);
    EXPECT_EQ(demoAgain[0], "0");
    EXPECT_EQ(login(service, Service::demoName, Service::demoPassword)[2],
              encryptText(loginProof, token10));
    EXPECT_EQ(service.get("form/main_1.asp?co=1&sjs=abcde").body, channelBefore);
}

TEST(ServicePersistence, TheDatabaseHoldsAHashNotThePassword)
{
    TempFolder folder;
    {
        RunningService service(folder.path());
        service.get("api/reg.asp?str=" +
                    requestCipher({"erin", "Unique-Pass-77", "", machineA}, '|'));
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(bytes.find("Unique-Pass-77"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(Service::demoPassword), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace quendrix::service
