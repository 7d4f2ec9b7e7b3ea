// quendrix-service's command line: its defaults, --listen, --data, --help and --bench,
// and bad ones refused.
#include "service/ServiceOptions.h"

#include <gtest/gtest.h>

namespace quendrix::service {
namespace {

TEST(ServiceOptions, DefaultsToTheClientsBaseUrlAddress)
{
    std::string error;
    // Empty arguments give the defaults. The data folder is only checked to be non-empty, because
    // its value is not fixed here.
    auto options = ServiceOptionParser::parse({}, error);
    ASSERT_TRUE(options);
    // The build's default base URL is http://127.0.0.1:8848/.
    EXPECT_EQ(options->host, "127.0.0.1");
    EXPECT_EQ(options->port, 8848);
    EXPECT_FALSE(options->dataDir.empty());
    EXPECT_FALSE(options->help);
}

TEST(ServiceOptions, ReadsListenDataAndHelp)
{
    // An empty `data` means the row does not check dataDir.
    struct Case {
        std::vector<std::string> args;
        std::string host;
        int port;
        std::string data;
        bool help;
    };
    // The rows cover both the "--opt value" and "--opt=value" forms in any order. They also cover
    // a bracketed IPv6 host, returned without brackets, and ports 0 and 65535 as the ends of the
    // range. A help flag on its own leaves every default in place.
    const std::vector<Case> cases = {
        {{"--listen", "0.0.0.0:9000"}, "0.0.0.0", 9000, "", false},
        {{"--listen=127.0.0.1:0", "--data=/tmp/x"}, "127.0.0.1", 0, "/tmp/x", false},
        {{"--data", "rel/dir", "--listen", "[::1]:8848"}, "::1", 8848, "rel/dir", false},
        {{"--listen", "localhost:65535"}, "localhost", 65535, "", false},
        {{"--help"}, "127.0.0.1", 8848, "", true},
        {{"-h"}, "127.0.0.1", 8848, "", true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = ServiceOptionParser::parse(c.args, error);
        ASSERT_TRUE(options) << c.args[0] << ": " << error;
        EXPECT_EQ(options->host, c.host);
        EXPECT_EQ(options->port, c.port);
        if (!c.data.empty()) {
            EXPECT_EQ(options->dataDir, c.data);
        }
        EXPECT_EQ(options->help, c.help);
    }
}

TEST(ServiceOptions, RefusesABadCommandLineWithAReason)
{
    // Each row must fail with a non-empty error. The rows are: a missing value; no port, or an
    // empty host or port; 65536, -1 or 8x as a port; an unbracketed IPv6 address; an empty
    // --data=; an unknown option; and a bare word.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen"},         {"--listen", "8848"},    {"--listen", "host:"},
        {"--listen", ":80"},  {"--listen", "h:65536"}, {"--listen", "h:-1"},
        {"--listen", "h:8x"}, {"--listen", "::1:80"},  {"--data"},
        {"--data="},          {"--port", "80"},        {"serve"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(ServiceOptionParser::parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(ServiceOptions, TheBenchProbesAreOffUnlessAsked)
{
    std::string error;
    auto plain = ServiceOptionParser::parse({"--listen", "127.0.0.1:0"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_FALSE(plain->bench);
    // --bench comes first here, so the flag is read wherever it stands, and it leaves --listen's
    // port 0 intact. The usage text must name it too.
    auto bench = ServiceOptionParser::parse({"--bench", "--listen", "127.0.0.1:0"}, error);
    ASSERT_TRUE(bench) << error;
    EXPECT_TRUE(bench->bench);
    EXPECT_EQ(bench->port, 0);
    EXPECT_NE(ServiceOptionParser::usage().find("--bench"), std::string::npos);
}

}  // namespace
}  // namespace quendrix::service
