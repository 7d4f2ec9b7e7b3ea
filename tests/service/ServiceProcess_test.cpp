// The real program: its command line, its "listening on" line, a clean stop on SIGTERM, and
// its folder kept from one run to the next.
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <regex>

#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

namespace quendrix::service {
namespace {

constexpr char token10[] = "Tok0123456";

std::vector<std::string> get(int port, const std::string& pathAndQuery)
{
    httplib::Client client("127.0.0.1", port);
    auto result = client.Get(("/" + pathAndQuery).c_str());
    // An empty result on a failed request, so the size assertions catch it.
    if (!result)
        return {};
    return replyFields(result->body);
}

TEST(ServiceProcess, ServesUntilSigtermAndKeepsItsFolder)
{
    TempFolder folder;
    auto data = (folder.path() / "data").string();
    {
        ServiceProcess process({"--listen", "127.0.0.1:0", "--data", data});
        int port = startAndWaitForPort(process);
        ASSERT_GT(port, 0);
        auto reg =
            get(port, "api/reg.asp?str=" + requestCipher({"frank", "secret12", "", machineA}, '|'));
        ASSERT_EQ(reg.size(), 2u);
        EXPECT_EQ(reg[0], "1");
        process.signal(SIGTERM);
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_NE(process.standardError().find("account demo"), std::string::npos);
        EXPECT_NE(process.standardError().find("sign-up: account 'frank' created"),
                  std::string::npos);
    }
    {
        // The "=" form of the options, in the other order, and SIGINT as the stop signal.
        ServiceProcess process({"--data=" + data, "--listen=127.0.0.1:0"});
        int port = startAndWaitForPort(process);
        ASSERT_GT(port, 0);
        auto reply = get(port, "api/login.asp?str=" +
                                   requestCipher({token10, "frank", "secret12", machineA}, '|'));
        ASSERT_GE(reply.size(), 3u);
        EXPECT_EQ(reply[2], encryptText(loginProof, token10));
        process.signal(SIGINT);
        EXPECT_EQ(process.waitForExit(), 0);
        // The absence of that log line shows the second run opened the existing database.
        EXPECT_EQ(process.standardError().find("new database"), std::string::npos);
    }
}

TEST(ServiceProcess, HelpAndBadCommandLines)
{
    {
        ServiceProcess process({"--help"});
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_NE(process.standardOutput().find("--listen HOST:PORT"), std::string::npos);
    }
    {
        ServiceProcess process({"--listen", "nonsense"});
        // A malformed command line ends with status 2.
        EXPECT_EQ(process.waitForExit(), 2);
        EXPECT_NE(process.standardError().find("--listen wants HOST:PORT"), std::string::npos);
    }
}

TEST(ServiceProcess, APortInUseEndsWithAMessage)
{
    TempFolder folder;
    ServiceProcess first({"--listen", "127.0.0.1:0", "--data", folder.path().string()});
    int port = startAndWaitForPort(first);
    ASSERT_GT(port, 0);
    // The same port and folder as the first run, which is still listening.
    ServiceProcess second(
        {"--listen", "127.0.0.1:" + std::to_string(port), "--data", folder.path().string()});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_NE(second.standardError().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
}

}  // namespace
}  // namespace quendrix::service
