// Proxy settings of the environment do not reach the service's requests: whoever can set a
// variable for the client cannot route its encrypted credentials through a host of theirs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "RawHttpServer.h"
#include "net/HttpClient.h"

namespace quendrix {
namespace {

using test::RawHttpServer;

constexpr const char* proxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                          "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy)
    {
        for (const char* name : proxyVariables)
            ::setenv(name, proxy.c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }
    ~ProxyEnvironment()
    {
        for (const char* name : proxyVariables)
            ::unsetenv(name);
    }
};

RawHttpServer::Script answer(const std::string& body)
{
    return [body](const std::string&, RawHttpServer::Connection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
        return false;
    };
}

TEST(HttpProxy, VariablesOfTheEnvironmentAreNotUsed)
{
    RawHttpServer proxy(answer("from the proxy"));
    RawHttpServer service(answer("from the service"));
    const ProxyEnvironment environment(proxy.base());

    EXPECT_EQ(HttpClient().Get(service.base() + "/api/login.asp?str=0123"), "from the service");
    EXPECT_EQ(service.heads().size(), 1u);
    EXPECT_TRUE(proxy.heads().empty());
}

}  // namespace
}  // namespace quendrix
