// The sign-up and password retrieval panels against a scripted loopback service: the input
// checks in their order, each exchange's outcome, the telephone key filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginFixture.h"
#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix {
namespace {

using Answer = test::ScriptedService::Answer;
using Request = test::ScriptedService::Request;

// Each of these constants must match the dialog text exactly, because the tests below compare
// dialog texts with EXPECT_EQ.
constexpr char kBadName[] = "请正确填写姓名,长度为2-5个汉字";
constexpr char kBadPassword[] = "请正确填写密码,长度为6-16个字符";
constexpr char kPasswordsDiffer[] = "两次密码输入不一致,请重新填写";
constexpr char kBadTelephone[] = "请正确填写电话号码,长度为7-11个数字";

// A sign-up reply with its status alone: the message field is missing.
std::string encryptedSingleField()
{
    // Encrypts a bare status value with appkey, so that the reply decrypts to one field where a
    // sign-up reply needs a status and a message; OtherSignUpOutcomes expects the client to treat
    // this as a failed exchange.
    return encryptText("1", appkey);
}

// Builds on LoginFixture's form1, scripted service and recording dialogs, and opens both panels
// before every test.
class PanelsTest : public test::LoginFixture {
protected:
    void SetUp() override
    {
        test::LoginFixture::SetUp();
        // Both panels are opened here and the events are pumped once, so each test starts with the
        // sign-up and retrieval boxes shown. The sign-up telephone field stays hidden, as the
        // first test checks.
        form1->regClick();
        form1->getpClick();
        test::pump();
    }

    // Only sets the text of the three sign-up fields; nothing is submitted until regyClick or an
    // activate.
    void typeSignUp(const std::string& name, const std::string& password,
                    const std::string& repeated)
    {
        form1->rxm.set_text(name);
        form1->rmm.set_text(password);
        form1->rmmok.set_text(repeated);
    }
};

// Each close button hides only its own panel. Reopening the sign-up panel does not bring back the
// retrieval panel that was closed.
TEST_F(PanelsTest, ButtonsOpenAndCloseEachPanelOnItsOwn)
{
    EXPECT_TRUE(form1->regbox.get_visible());
    EXPECT_TRUE(form1->getpbox.get_visible());
    EXPECT_FALSE(form1->rtel.get_visible());
    form1->regnClick();
    EXPECT_FALSE(form1->regbox.get_visible());
    EXPECT_TRUE(form1->getpbox.get_visible());
    form1->getpnClick();
    EXPECT_FALSE(form1->getpbox.get_visible());
    form1->regClick();
    EXPECT_TRUE(form1->regbox.get_visible());
    EXPECT_FALSE(form1->getpbox.get_visible());
    EXPECT_FALSE(form1->rtel.get_visible());
}

TEST_F(PanelsTest, SignUpChecksInTheirOrder)
{
    // Each request that gets through is declined with one fixed message, so a row that was sent
    // ends with exactly that dialog. A row that was refused ends with its own check message.
    service.script("reg", [](const Request&) {
        return Answer{200, test::ScriptedService::regReply(false, "用户名已存在")};
    });
    // The rows fix the checks and their order: name, then password length, then equality of the
    // two passwords. The lengths imply a count in which a Han character weighs two: "ab" and "张"
    // pass; 10 ASCII and 5 Han (10) pass; 11 ASCII and 6 Han (12) fail. For passwords, 8 Han (16)
    // pass and 9 (18) fail.
    struct Row {
        const char* name;
        const char* password;
        const char* repeated;
        const char* message;  // null: the request goes out
        Gtk::Widget* focus;
    };
    // The last row has three faults and still shows only the name message: each check stops at its
    // first failure.
    const std::vector<Row> rows{
        {"a", "secret1", "secret1", kBadName, &form1->rxm},
        {"ab", "secret1", "secret1", nullptr, nullptr},
        {"abcdefghij", "secret1", "secret1", nullptr, nullptr},
        {"abcdefghijk", "secret1", "secret1", kBadName, &form1->rxm},
        {"张", "secret1", "secret1", nullptr, nullptr},
        {"张三李四王", "secret1", "secret1", nullptr, nullptr},
        {"张三李四王五", "secret1", "secret1", kBadName, &form1->rxm},
        {"", "", "", kBadName, &form1->rxm},
        {"zhang", "12345", "12345", kBadPassword, &form1->rmm},
        {"zhang", "123456", "123456", nullptr, nullptr},
        {"zhang", "1234567890123456", "1234567890123456", nullptr, nullptr},
        {"zhang", "12345678901234567", "12345678901234567", kBadPassword, &form1->rmm},
        {"zhang", "密码密码密码密码", "密码密码密码密码", nullptr, nullptr},
        {"zhang", "密码密码密码密码密", "密码密码密码密码密", kBadPassword, &form1->rmm},
        {"zhang", "Secret1", "secret1", kPasswordsDiffer, &form1->rmm},
        {"zhang", "secret1", "", kPasswordsDiffer, &form1->rmm},
        // Alike only after normalisation: full-width digits as a Chinese input method types
        // them, a ligature against its letters.
        {"zhang", "123456", "１２３４５６", kPasswordsDiffer, &form1->rmm},
        {"zhang", "１２３４５６", "123456", kPasswordsDiffer, &form1->rmm},
        {"zhang", "ﬁle1234", "file1234", kPasswordsDiffer, &form1->rmm},
        {"a", "123", "456", kBadName, &form1->rxm},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "/" + row.password + "/" + row.repeated);
        // The dialog record is cleared for each row so that texts() holds only this row's dialogs.
        dialogs.boxes.clear();
        // Focus is parked on an unrelated widget first, so the focus check below only passes if
        // the failing check itself moves focus to the named field.
        form1->saveck.grab_focus();
        typeSignUp(row.name, row.password, row.repeated);
        // Taken before the click, so the count shows whether this row alone sent a request.
        const std::size_t sent = service.requests("reg").size();
        form1->regyClick();
        if (row.message == nullptr) {
            EXPECT_EQ(service.requests("reg").size(), sent + 1);
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"用户名已存在"});
            continue;
        }
        // A refused row must send nothing, show exactly one message and move focus to the field
        // that failed.
        EXPECT_EQ(service.requests("reg").size(), sent);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{row.message});
        EXPECT_EQ(form1->get_focus(), row.focus);
        // A failing check leaves every field as it was.
        EXPECT_EQ(form1->rxm.get_text(), row.name);
        EXPECT_EQ(form1->rmm.get_text(), row.password);
        EXPECT_EQ(form1->rmmok.get_text(), row.repeated);
    }
}

// A bar in either the name or the password blocks the request before any exchange. Focus goes to
// the field that holds the bar, whatever the other field contains.
TEST_F(PanelsTest, SignUpRefusesABarBeforeSending)
{
    struct Row {
        const char* name;
        const char* password;
        Gtk::Widget* focus;
    };
    for (const Row& row :
         std::vector<Row>{{"zh|ang", "secret1", &form1->rxm}, {"zhang", "sec|ret1", &form1->rmm}}) {
        dialogs.boxes.clear();
        typeSignUp(row.name, row.password, row.password);
        form1->regyClick();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"姓名和密码不能包含字符|"});
        EXPECT_EQ(form1->get_focus(), row.focus);
    }
    // Holds across both rows: no request of any kind reached the service.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(PanelsTest, AcceptedSignUpShowsTheMessageThenFillsTheLoginAndCloses)
{
    service.script("reg", [](const Request&) {
        return Answer{200, test::ScriptedService::regReply(true, "注册成功")};
    });
    // The login fields start with other values, so the test can see when the sign-up copies its
    // name and password into them.
    typeLogin("old", "oldpass");
    typeSignUp("张三", "secret1", "secret1");
    bool shownFirst = false;
    // Runs when the dialog is shown. It records that, at that moment, the login name still held
    // its old value and the sign-up panel was still open, so the message comes before the fill and
    // the close.
    dialogs.onBox = [&](const test::RecordingDialogs::Box&) {
        shownFirst = form1->Uxm.get_text() == "old" && form1->regbox.get_visible();
    };
    form1->regyClick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"注册成功"});
    EXPECT_TRUE(shownFirst);
    EXPECT_EQ(form1->Uxm.get_text(), "张三");
    EXPECT_EQ(form1->Umm.get_text(), "secret1");
    EXPECT_FALSE(form1->regbox.get_visible());
    // After an accepted sign-up, the box whose focus is used in other tests ends unchecked. The
    // sign-up name field keeps its text even though the panel is closed.
    EXPECT_FALSE(form1->saveck.get_active());
    EXPECT_EQ(form1->rxm.get_text(), "张三");
    // No login starts by itself; the request carried an empty telephone field.
    EXPECT_TRUE(service.requests("login").empty());
    const auto regs = service.requests("reg");
    ASSERT_EQ(regs.size(), 1u);
    // The request carries four fields in this order: name, password, an empty telephone from the
    // hidden field, and the fixture's machineid.
    EXPECT_EQ(regs[0].fields, (std::vector<std::string>{"张三", "secret1", "", machineid}));
}

TEST_F(PanelsTest, OtherSignUpOutcomes)
{
    struct Row {
        const char* name;
        Answer answer;
        std::vector<std::string> messages;
    };
    // A whitespace-only body shows nothing. A declined reply shows the server's message. An HTTP
    // 502 and a one-field reply both show the same connection-failure text.
    const std::vector<Row> rows{
        {"noreply", {200, "  \n"}, {}},
        {"declined",
         {200, test::ScriptedService::regReply(false, "该姓名已被注册")},
         {"该姓名已被注册"}},
        {"failed", {502, ""}, {"服务器连接失败,请稍候再次提交注册或联系客服!"}},
        {"failedOneField",
         {200, encryptedSingleField()},
         {"服务器连接失败,请稍候再次提交注册或联系客服!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.boxes.clear();
        // The row's answer is copied into the script so the lambda does not depend on the row
        // outliving it.
        service.script("reg", [answer = row.answer](const Request&) { return answer; });
        typeSignUp("zhang", "secret1", "secret1");
        form1->regyClick();
        EXPECT_EQ(dialogs.texts(), row.messages);
        // After every one of these outcomes the panel stays open with its input, and the login
        // name is not filled.
        EXPECT_TRUE(form1->regbox.get_visible());
        EXPECT_EQ(form1->rxm.get_text(), "zhang");
        EXPECT_TRUE(form1->Uxm.get_text().empty());
    }
}

// Only the length is checked, 7 to 11 characters: "abcdefg" is sent, while 6 or 12 characters and
// an empty field are refused with the telephone message.
TEST_F(PanelsTest, RetrievalChecksOnlyTheLength)
{
    service.script("getp", [](const Request& r) {
        return Answer{200, test::ScriptedService::getpAnswered(r, "密码已发送到您的手机")};
    });
    struct Row {
        const char* telephone;
        bool sent;
    };
    for (const Row& row : std::vector<Row>{{"123456", false},
                                           {"1234567", true},
                                           {"12345678901", true},
                                           {"123456789012", false},
                                           {"abcdefg", true},
                                           {"", false}}) {
        SCOPED_TRACE(row.telephone);
        dialogs.boxes.clear();
        // As in the sign-up checks, focus is moved away first, so the later focus check shows that
        // the refusal moved it back to gtel.
        form1->saveck.grab_focus();
        form1->gtel.set_text(row.telephone);
        const std::size_t before = service.requests("getp").size();
        form1->getpyClick();
        EXPECT_EQ(service.requests("getp").size(), before + (row.sent ? 1 : 0));
        if (row.sent) {
            // The telephone typed is sent unchanged as the request's second field.
            EXPECT_EQ(service.requests("getp").back().fields[1], row.telephone);
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"密码已发送到您的手机"});
        } else {
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{kBadTelephone});
            EXPECT_EQ(form1->get_focus(), &form1->gtel);
        }
    }
}

// A bar in the telephone is refused with its own message before any exchange, and focus goes to
// gtel.
TEST_F(PanelsTest, RetrievalRefusesABarBeforeSending)
{
    form1->gtel.set_text("1380|0138");
    form1->getpyClick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"电话号码不能包含字符|"});
    EXPECT_EQ(form1->get_focus(), &form1->gtel);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(PanelsTest, RetrievalOutcomes)
{
    struct Row {
        const char* name;
        test::ScriptedService::Script script;
        std::vector<std::string> messages;
    };
    // The rows cover four outcomes. A CR-LF-only body shows nothing. A proper answer shows the
    // server's text. A reply built by getpWrongToken shows the illegal-reply text. An HTTP 404
    // shows the connection-failure text.
    const std::vector<Row> rows{
        {"noreply",
         [](const Request&) {
             return Answer{200, "\r\n"};
         },
         {}},
        {"answered",
         [](const Request& r) {
             return Answer{200, test::ScriptedService::getpAnswered(r, "密码已发送")};
         },
         {"密码已发送"}},
        {"unverified",
         [](const Request& r) {
             return Answer{200, test::ScriptedService::getpWrongToken(r)};
         },
         {"服务器返回非法信息,请关闭重试!"}},
        {"failed",
         [](const Request&) {
             return Answer{404, ""};
         },
         {"服务器连接失败,请关闭重试!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.boxes.clear();
        service.script("getp", row.script);
        form1->gtel.set_text("13800138000");
        form1->getpyClick();
        EXPECT_EQ(dialogs.texts(), row.messages);
        EXPECT_TRUE(form1->getpbox.get_visible());
    }
    // All four rows sent a request. The first one is checked for shape: three fields, a
    // ten-character first field, and machineid third.
    const auto requests = service.requests("getp");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].fields.size(), 3u);
    EXPECT_EQ(requests[0].fields[0].size(), 10u);
    EXPECT_EQ(requests[0].fields[2], machineid);
}

TEST_F(PanelsTest, EnterSubmitsThePanelItIsTypedIn)
{
    // Empty bodies make every exchange end without a dialog, so the activations below run one
    // after another with nothing in the way.
    service.script("reg", [](const Request&) { return Answer{200, ""}; });
    service.script("getp", [](const Request&) { return Answer{200, ""}; });
    typeSignUp("zhang", "secret1", "secret1");
    // Enter in any of the three sign-up fields submits the sign-up, giving three requests. Enter
    // in gtel submits the retrieval once. None of them starts a login.
    form1->rxm.activate();
    form1->rmm.activate();
    form1->rmmok.activate();
    form1->gtel.set_text("13800138000");
    form1->gtel.activate();
    EXPECT_EQ(service.requests("reg").size(), 3u);
    EXPECT_EQ(service.requests("getp").size(), 1u);
    EXPECT_TRUE(service.requests("login").empty());
}

// rtelKeyPress is called directly with a made-up key event. It lets through digits from both the
// main row and the keypad, the full stop, and editing and navigation keys, and it swallows
// letters, minus, space and plus.
TEST_F(PanelsTest, TelephoneFilterLetsDigitsPointAndEditingKeysThrough)
{
    struct Row {
        guint keyval;
        bool passes;
    };
    const std::vector<Row> rows{
        {GDK_KEY_0, true},      {GDK_KEY_9, true},         {GDK_KEY_KP_5, true},
        {GDK_KEY_period, true}, {GDK_KEY_BackSpace, true}, {GDK_KEY_Return, true},
        {GDK_KEY_Left, true},   {GDK_KEY_Delete, true},    {GDK_KEY_a, false},
        {GDK_KEY_minus, false}, {GDK_KEY_space, false},    {GDK_KEY_plus, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(gdk_keyval_name(row.keyval));
        // Only type and keyval are set; the rest is zeroed. The filter is expected to decide on
        // keyval alone.
        GdkEventKey key{};
        key.type = GDK_KEY_PRESS;
        key.keyval = row.keyval;
        // True means the key was taken away from the field.
        EXPECT_EQ(form1->rtelKeyPress(&key), !row.passes);
    }
}

}  // namespace
}  // namespace quendrix
