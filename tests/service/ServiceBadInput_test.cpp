// Requests that no well-behaved client sends: each gets a well-formed refusal and one log
// line, and the service goes on answering.
#include <gtest/gtest.h>

#include "RunningService.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

namespace quendrix::service {
namespace {

// Login and retrieval use a ten-character token; online reports use an eight-character one.
constexpr char token10[] = "Tok0123456";
constexpr char token8[] = "Ab12Cd34";

enum class Api { login, signUp, retrieve, online };

struct BadRequest {
    const char* what;
    Api api;
    std::string parameter;  // the whole query after the path's "?"
    std::string token;      // the token the reply may answer under, if the request has one
};

// GoogleTest calls this to print a parameter in failure output, so a failing row shows its short
// description instead of its bytes.
void PrintTo(const BadRequest& request, std::ostream* out)
{
    *out << request.what;
}

// Each path ends in '?', so a row's parameter is appended as it is. An empty parameter leaves a
// bare '?'.
std::string path(Api api)
{
    switch (api) {
        case Api::login:
            return "api/login.asp?";
        case Api::signUp:
            return "api/reg.asp?";
        case Api::retrieve:
            return "api/getp.asp?";
        case Api::online:
            return "api/online.asp?";
    }
    return {};
}

std::vector<BadRequest> badRequests()
{
    // These well-formed ciphers are the base that several rows alter: one character dropped, one
    // added, or the first two replaced by an encoded '+' and '-'.
    const std::string goodLogin = requestCipher({token10, "demo", "demo1234", machineA}, '|');
    const std::string goodOnline = requestCipher({token8, "1", "demo", machineA}, ',');
    // token is empty where the cipher cannot be read into fields: not hexadecimal, wrong length, a
    // foreign key, or a token containing a space. Rows that decrypt but have the wrong count or an
    // empty machine expect the token echoed.
    return {
        {"no parameter", Api::login, "", ""},
        {"empty parameter", Api::login, "str=", ""},
        {"not hexadecimal", Api::login, "str=" + std::string(32, 'G'), ""},
        {"odd length", Api::login, "str=" + goodLogin + "A", ""},
        {"one digit short", Api::login, "str=" + goodLogin.substr(1), ""},
        {"signs", Api::login, "str=%2B%2D" + goodLogin.substr(2), ""},
        {"three fields", Api::login, "str=" + requestCipher({token10, "demo", machineA}, '|'),
         token10},
        {"five fields", Api::login,
         "str=" + requestCipher({token10, "demo", "demo1234", "x", machineA}, '|'), token10},
        {"another key", Api::login, "str=" + encryptText("a|b|c|d", "WRONGKEYXY"), ""},
        {"token with a space", Api::login,
         "str=" + requestCipher({"Tok 123456", "demo", "demo1234", machineA}, '|'), ""},
        {"empty machine", Api::login,
         "str=" + requestCipher({token10, "demo", "demo1234", ""}, '|'), token10},
        {"sign-up not hexadecimal", Api::signUp, "str=zz", ""},
        {"sign-up three fields", Api::signUp,
         "str=" + requestCipher({"bobby", "secret12", machineA}, '|'), ""},
        {"retrieval odd length", Api::retrieve, "str=ABC", ""},
        {"retrieval two fields", Api::retrieve,
         "str=" + requestCipher({token10, "13800138000"}, '|'), token10},
        {"online not hexadecimal", Api::online, "str=" + std::string(32, 'x'), ""},
        {"online odd length", Api::online, "str=" + goodOnline + "0", ""},
        {"online three fields", Api::online, "str=" + requestCipher({token8, "1", "demo"}, ','),
         token8},
        {"online flag 2", Api::online, "str=" + requestCipher({token8, "2", "demo", machineA}, ','),
         token8},
        {"online unknown user", Api::online,
         "str=" + requestCipher({token8, "1", "nobody", machineA}, ','), token8},
    };
}

// Each row gets a fresh folder and service, so its log count and the closing demo login are not
// affected by the rows before it.
class ServiceBadInputTest : public ::testing::TestWithParam<BadRequest> {
protected:
    TempFolder folder;
    RunningService service{folder.path()};
};

TEST_P(ServiceBadInputTest, GetsAWellFormedRefusalAndOneLogLine)
{
    const auto& request = GetParam();
    auto before = service.logSize();
    auto response = service.get(path(request.api) + request.parameter);
    ASSERT_EQ(response.status, 200);
    // Each bad request must add exactly one log line: not zero, and not one per failed check.
    EXPECT_EQ(service.logSize(), before + 1);
    const std::string& body = response.body;
    ASSERT_FALSE(body.empty());
    // A well-formed reply is a non-empty cipher text whose length is a multiple of 32.
    EXPECT_EQ(body.size() % 32, 0u);

    switch (request.api) {
        case Api::login: {
            // The client finds no token (unverified) or the token and no proof (refused).
            auto fields = replyFields(body);
            ASSERT_EQ(fields.size(), 4u);
            EXPECT_EQ(fields[1], request.token);
            EXPECT_NE(fields[2], encryptText(loginProof, token10));
            EXPECT_FALSE(fields[3].empty());
            break;
        }
        case Api::signUp: {
            auto fields = replyFields(body);
            ASSERT_EQ(fields.size(), 2u);
            EXPECT_EQ(fields[0], "0");
            EXPECT_FALSE(fields[1].empty());
            break;
        }
        case Api::retrieve: {
            auto fields = replyFields(body);
            ASSERT_EQ(fields.size(), 4u);
            EXPECT_EQ(fields[1], request.token);
            EXPECT_FALSE(fields[3].empty());
            break;
        }
        case Api::online:
            // When the request had no readable token, the reply is read under token8, the token a
            // client would have used.
            EXPECT_NE(reportWord(body, request.token.empty() ? token8 : request.token), onlineAck);
            break;
    }

    // Still serving.
    auto fields = replyFields(
        service
            .get("api/login.asp?str=" +
                 requestCipher({token10, Service::kDemoName, Service::kDemoPassword, machineA}, '|'))
            .body);
    // A demo login must still succeed after the bad request.
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(fields[2], encryptText(loginProof, token10));
}

// Parameterized test names allow only letters, digits and '_'. So "one digit short" becomes
// one_digit_short, and "sign-up three fields" becomes sign_up_three_fields.
INSTANTIATE_TEST_SUITE_P(Table, ServiceBadInputTest, ::testing::ValuesIn(badRequests()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The names contain a quote with a comment marker, an always-true clause, the pattern characters %
// and _, a backslash, and markup. Each must sign up, log in, and show on the start page exactly as
// typed.
TEST(ServiceBadInput, NamesWithSqlAndHtmlMetacharactersAreStoredAndShownLiterally)
{
    TempFolder folder;
    RunningService service(folder.path());
    for (const std::string name : {"a';DROP--", "x\" OR 1=1", "%_\\*", "<i>&amp;"}) {
        auto reg = replyFields(
            service.get("api/reg.asp?str=" + requestCipher({name, "secret12", "", machineA}, '|'))
                .body);
        ASSERT_EQ(reg[0], "1") << name;
        std::string login = requestCipher({token10, name, "secret12", machineA}, '|');
        auto reply = replyFields(service.get("api/login.asp?str=" + login).body);
        ASSERT_GE(reply.size(), 3u) << name;
        EXPECT_EQ(reply[2], encryptText(loginProof, token10)) << name;
        // Not a wildcard: another name of the same length is still unknown.
        auto other = replyFields(
            service
                .get("api/login.asp?str=" +
                     requestCipher({token10, std::string(name.size(), 'q'), "secret12", machineA},
                                   '|'))
                .body);
        EXPECT_EQ(other[3], "用户名或密码错误") << name;
        std::string page = service.get("form/index.asp?str=" + login).body;
        std::string escaped;
        // These five replacements match the ones the service is expected to make. For example,
        // "<i>&amp;" should appear as "&lt;i&gt;&amp;amp;", so an entity already in a name is
        // escaped once more.
        for (char c : name) {
            switch (c) {
                case '<':
                    escaped += "&lt;";
                    break;
                case '>':
                    escaped += "&gt;";
                    break;
                case '&':
                    escaped += "&amp;";
                    break;
                case '"':
                    escaped += "&quot;";
                    break;
                case '\'':
                    escaped += "&#39;";
                    break;
                default:
                    escaped += c;
            }
        }
        EXPECT_NE(page.find("<strong>" + escaped + "</strong>"), std::string::npos) << name;
    }
    // The table survived them all.
    auto demo = replyFields(
        service
            .get("api/login.asp?str=" +
                 requestCipher({token10, Service::kDemoName, Service::kDemoPassword, machineA}, '|'))
            .body);
    EXPECT_EQ(demo[2], encryptText(loginProof, token10));
}

// An unreadable start-page parameter shows the public page with status 200 and one log line. The
// last row decrypts, but has only two fields.
TEST(ServiceBadInput, AStartPageWithABadParameterShowsThePublicPageAndLogsOnce)
{
    TempFolder folder;
    RunningService service(folder.path());
    for (const std::string& parameter : std::vector<std::string>{
             "", "str=", "str=NOTHEX", "str=ABC", "str=" + requestCipher({"a", "b"}, '|')}) {
        auto before = service.logSize();
        auto response = service.get("form/index.asp?" + parameter);
        EXPECT_EQ(response.status, 200) << parameter;
        EXPECT_NE(response.body.find("您尚未登录"), std::string::npos) << parameter;
        EXPECT_EQ(service.logSize(), before + 1) << parameter;
    }
}

// The name carries a newline, so a log line is checked never to hold one. The password is checked
// in both the login and the sign-up lines.
TEST(ServiceBadInput, LogLinesCarryNeitherPasswordsNorLineBreaks)
{
    TempFolder folder;
    RunningService service(folder.path());
    std::string secret = "pw-Secret-991";
    service.get("api/login.asp?str=" +
                requestCipher({token10, "demo\nforged line", secret, machineA}, '|'));
    service.get("api/reg.asp?str=" + requestCipher({"ab", secret, "", machineA}, '|'));
    for (const auto& line : service.log()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace quendrix::service
