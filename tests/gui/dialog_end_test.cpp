// Every kind of dialog the client opens runs in the one modal path that the end of the program
// closes: a keep-alive tick that ends the session while one is open ends the program.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <fstream>
#include <functional>
#include <string>

#include "LoginFixture.h"
#include "PageProbe.h"
#include "browser/PagePrint.h"
#include "browser/SaveDialog.h"
#include "browser/WebKitLibrary.h"

namespace quendrix {
namespace {

using Answer = test::ScriptedService::Answer;
using Request = test::ScriptedService::Request;

class DialogEndTest;

struct DialogKind {
    const char* name;
    // Opens the dialog and returns, as text, what its caller got.
    std::function<std::string(DialogEndTest&)> open;
    // The dialog, once shown, in whose loop the tick comes.
    std::function<bool(GtkWindow*)> tickUnder;
    std::string expected;
};

bool isDialog(GtkWindow* window)
{
    return GTK_IS_DIALOG(window);
}

class DialogEndTest : public test::LoginFixture, public testing::WithParamInterface<DialogKind> {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        service.script("login", [](const Request& r) {
            return Answer{200, test::ScriptedService::loginAccepted(r)};
        });
        // The service no longer knows the session: the next tick ends it.
        service.script("online", [](const Request& r) {
            return Answer{200, test::ScriptedService::onlineReply(r, "NONE")};
        });
        typeLogin("demo", "demo1234");
        form1->loginClick();
        ASSERT_TRUE(form2->get_visible());
        ASSERT_TRUE(test::waitUntil([this] {
            return !form2->info.Busy() &&
                   test::evaluate(form2->info.view(), "document.readyState") == "complete";
        }));
    }

    static GtkWindow* shownDialog(const std::function<bool(GtkWindow*)>& which)
    {
        for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
            if (top->get_mapped() && which(top->gobj()))
                return top->gobj();
        }
        return nullptr;
    }

public:
    WebKitWebView* view() { return form2->info.view(); }
    const std::string& folderPath() const { return folder.path(); }
    // A file that exists, for the question whether to replace it.
    std::string existing()
    {
        const std::string path = folder.file("kept.txt");
        std::ofstream(path) << "kept";
        return path;
    }
};

TEST_P(DialogEndTest, TickThatEndsTheSessionEndsTheProgram)
{
    const DialogKind& kind = GetParam();
    EXPECT_ENDS_PROGRAM({
        bool ticked = false;
        // Like the timer's own tick: from the dialog's loop, once it shows.
        auto tick = Glib::signal_timeout().connect(
            [&] {
                if (shownDialog(kind.tickUnder) == nullptr)
                    return true;
                ticked = true;
                form1->keepTimer();
                return false;
            },
            100);
        // A dialog left open after the end would swallow every key: the test closes it
        // itself, and says so, rather than hang.
        auto giveUp = Glib::signal_timeout().connect(
            [&] {
                problems += "a dialog stayed open after the end; ";
                for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
                    if (GTK_IS_DIALOG(top->gobj()))
                        gtk_dialog_response(GTK_DIALOG(top->gobj()), GTK_RESPONSE_CANCEL);
                }
                return true;
            },
            20000);
        const std::string outcome = kind.open(*this);
        giveUp.disconnect();
        tick.disconnect();
        if (!ticked)
            problems += "no tick came while the dialog was open; ";
        if (dialogs.boxes.size() != 1)
            problems += "not one data-error box; ";
        if (outcome != kind.expected)
            problems += "the caller got " + outcome + "; ";
        if (shownDialog(isDialog) != nullptr)
            problems += "a dialog is still shown; ";
        // Nothing opens any more: a box asked for now returns at once.
        if (test::application().terminated())
            GtkDialogs(test::application()).showMessage("late");
        if (service.requests("online").size() != 1)
            problems += "not one report; ";
    });
}

std::string saved(const std::optional<std::string>& path)
{
    return path ? *path : "nothing";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DialogEndTest,
    testing::Values(
        DialogKind{"messageBox",
                   [](DialogEndTest&) {
                       GtkDialogs(test::application()).showMessage("读者的消息");
                       return std::string("returned");
                   },
                   isDialog, "returned"},
        DialogKind{"question",
                   [](DialogEndTest&) {
                       Gtk::Window owner;
                       return std::string(GtkDialogs(test::application())
                                                  .confirm(owner, "问题", "标题")
                                              ? "OK"
                                              : "Cancel");
                   },
                   isDialog, "Cancel"},
        DialogKind{"save",
                   [](DialogEndTest&) {
                       return saved(GtkSaveDialog().askSavePath(nullptr, g_get_tmp_dir(), "a.txt"));
                   },
                   [](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); }, "nothing"},
        // The question whether to replace a file, asked from the save dialog's loop.
        DialogKind{"saveReplace",
                   [](DialogEndTest& test) {
                       test.existing();
                       auto accept = Glib::signal_timeout().connect(
                           [] {
                               for (Gtk::Window* top : Gtk::Window::list_toplevels()) {
                                   if (!top->get_mapped() || !GTK_IS_FILE_CHOOSER_DIALOG(top->gobj()))
                                       continue;
                                   // Until it takes it: the chooser checks the name first.
                                   gtk_dialog_response(GTK_DIALOG(top->gobj()), GTK_RESPONSE_ACCEPT);
                               }
                               return true;
                           },
                           100);
                       const auto chosen =
                           GtkSaveDialog().askSavePath(nullptr, test.folderPath(), "kept.txt");
                       accept.disconnect();
                       return saved(chosen);
                   },
                   [](GtkWindow* window) { return GTK_IS_MESSAGE_DIALOG(window); }, "nothing"},
        DialogKind{"print",
                   [](DialogEndTest& test) {
                       PagePrint::run(*WebKitLibrary::get(), test.view());
                       return std::string("returned");
                   },
                   [](GtkWindow* window) { return GTK_IS_PRINT_UNIX_DIALOG(window); }, "returned"}),
    [](const testing::TestParamInfo<DialogKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrix
