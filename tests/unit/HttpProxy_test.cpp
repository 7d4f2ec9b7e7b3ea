// The service's requests take the proxy that the desktop names for their URL, as the page engine
// does: given as environment variables (no_proxy included) or as GNOME's settings, and direct
// when none is given. The proxy is a real tinyproxy, and the service's name resolves for it
// alone. GLib makes its resolver once per process, from the settings of that moment: ctest runs
// each case in a process of its own, and each case sets the desktop's settings first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "RawHttpServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "TinyProxy.h"
#include "TlsServer.h"
#include "net/HttpClient.h"

namespace quendrix {
namespace {

using test::RawHttpServer;
using test::TinyProxy;
using ::testing::HasSubstr;

constexpr char kServiceName[] = "service.quendrix-test.example";

constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                           "no_proxy",    "NO_PROXY"};

// The desktop as a test gives it: nothing but what the case sets.
class Desktop {
public:
    Desktop()
    {
        for (const char* name : kProxyVariables)
            ::unsetenv(name);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("GNOME_DESKTOP_SESSION_ID");
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    ~Desktop()
    {
        for (const char* name : kProxyVariables)
            ::unsetenv(name);
    }

    void variables(const std::string& proxy, const std::string& noProxy = {})
    {
        for (const char* name : {"http_proxy", "https_proxy"})
            ::setenv(name, proxy.c_str(), 1);
        if (!noProxy.empty())
            ::setenv("no_proxy", noProxy.c_str(), 1);
    }

    // GNOME's proxy settings, kept in a settings file of the test's own.
    void gnome(int port, const std::string& ignoreHosts)
    {
        const std::string folder = m_config.file("glib-2.0/settings");
        std::filesystem::create_directories(folder);
        test::writeFile(folder + "/keyfile",
                        "[system/proxy]\nmode='manual'\nignore-hosts=" + ignoreHosts +
                            "\n\n[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                            std::to_string(port) + "\n");
        ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }

private:
    test::TempDir m_config;
};

RawHttpServer::Script answer(const std::string& body)
{
    return [body](const std::string&, RawHttpServer::Connection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
        return false;
    };
}

std::string serviceUrl(const RawHttpServer& service)
{
    return "http://" + std::string(kServiceName) + ":" + std::to_string(service.port()) +
           "/api/login.asp?str=0123";
}

std::string hostsFor(const char* name)
{
    return std::string("127.0.0.1 ") + name + "\n";
}

#define REQUIRE_PROXY(proxy)                                       \
    do {                                                           \
        if (!(proxy).started())                                    \
            GTEST_SKIP() << "no proxy for the test: " << (proxy).reason(); \
    } while (false)

TEST(HttpProxy, TheEnvironmentsProxyCarriesTheRequestToANameOnlyItKnows)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    TinyProxy proxy(hostsFor(kServiceName));
    REQUIRE_PROXY(proxy);
    desktop.variables(proxy.url());

    EXPECT_EQ(HttpClient().Get(serviceUrl(service)), "from the service");
    const auto heads = service.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(test::targetOf(heads[0]), "/api/login.asp?str=0123");
    EXPECT_EQ(test::fieldOf(heads[0], "Host"),
              std::string(kServiceName) + ":" + std::to_string(service.port()));
    EXPECT_EQ(proxy.requestsSeen(), 1);
}

TEST(HttpProxy, WithoutAProxyTheRequestGoesDirect)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    // The name is the proxy's alone: direct, it does not resolve.
    try {
        HttpClient().Get(serviceUrl(service));
        ADD_FAILURE() << "the name resolved without the proxy";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot resolve"));
        EXPECT_EQ(error.proxy(), "");
    }
    EXPECT_EQ(HttpClient().Get(service.base() + "/api/login.asp?str=0123"), "from the service");
    EXPECT_EQ(service.heads().size(), 1u);
}

TEST(HttpProxy, NoProxyOfTheEnvironmentSendsThoseHostsDirect)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    // Through this proxy every request would fail.
    TinyProxy proxy(hostsFor(kServiceName), "BasicAuth someone secret\n");
    REQUIRE_PROXY(proxy);
    desktop.variables(proxy.url(), "127.0.0.1");

    EXPECT_EQ(HttpClient().Get(service.base() + "/api/login.asp?str=0123"), "from the service");
    EXPECT_EQ(service.heads().size(), 1u);
    EXPECT_EQ(proxy.requestsSeen(), 0);
}

TEST(HttpProxy, AProxyThatAsksForAPasswordFailsNamingTheProxy)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    TinyProxy proxy(hostsFor(kServiceName), "BasicAuth someone secret\n");
    REQUIRE_PROXY(proxy);
    desktop.variables(proxy.url());

    const std::string https =
        "https://" + std::string(kServiceName) + ":" + std::to_string(service.port()) + "/";
    for (const std::string& url : {serviceUrl(service), https}) {
        SCOPED_TRACE(url);
        try {
            HttpClient().Get(url);
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            EXPECT_THAT(error.what(), HasSubstr("the proxy " + proxy.url() + " asks for a password"));
            EXPECT_EQ(error.proxy(), proxy.url());
            EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("str=")));
        }
    }
    EXPECT_TRUE(service.heads().empty());
}

TEST(HttpProxy, AProxyThatCannotReachTheServiceFailsNamingTheProxy)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    TinyProxy proxy("");  // the service's name unknown to the proxy too
    REQUIRE_PROXY(proxy);
    desktop.variables(proxy.url());
    try {
        HttpClient().Get(serviceUrl(service));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), HasSubstr("through the proxy " + proxy.url()));
        EXPECT_EQ(error.proxy(), proxy.url());
    }
    EXPECT_TRUE(service.heads().empty());
}

TEST(HttpProxy, HttpsGoesThroughTheProxysTunnelWithTheServiceCertificateChecked)
{
    Desktop desktop;
    test::TempDir dir;
    const auto certificate =
        test::makeSelfSigned(dir.file("server"), std::string("DNS:") + kServiceName);
    test::TlsServer service(certificate);
    ASSERT_GT(service.port(), 0);
    TinyProxy proxy(hostsFor(kServiceName));
    REQUIRE_PROXY(proxy);
    desktop.variables(proxy.url());

    const std::string url =
        "https://" + std::string(kServiceName) + ":" + std::to_string(service.port()) + "/";
    HttpClient client;
    client.setCaBundle(certificate.certificateFile);
    EXPECT_EQ(client.Get(url), "secure " + std::string(kServiceName) + ":" +
                                   std::to_string(service.port()));
    // Without the certificate the tunnel changes nothing: the service is still not trusted.
    EXPECT_THROW(HttpClient().Get(url), HttpError);
}

TEST(HttpProxy, GnomesSettingsCarryTheRequestAndTheirIgnoredHostsGoDirect)
{
    Desktop desktop;
    RawHttpServer service(answer("from the service"));
    TinyProxy proxy(hostsFor(kServiceName));
    REQUIRE_PROXY(proxy);
    desktop.gnome(proxy.port(), "['localhost', '127.0.0.1']");
    // Variables that GNOME's resolver does not read: a proxy that is not there.
    desktop.variables("http://127.0.0.1:9");

    EXPECT_EQ(HttpClient().Get(serviceUrl(service)), "from the service");
    EXPECT_EQ(proxy.requestsSeen(), 1);
    EXPECT_EQ(HttpClient().Get(service.base() + "/api/online.asp?str=0"), "from the service");
    EXPECT_EQ(proxy.requestsSeen(), 1);
    EXPECT_EQ(service.heads().size(), 2u);
}

}  // namespace
}  // namespace quendrix
