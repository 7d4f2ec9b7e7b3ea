// Setting up both windows against the scripted service, and typing a login.
#include "LoginFixture.h"

#include <fstream>
#include <sstream>

namespace quendrix::test {

void LoginFixture::SetUp()
{
    WindowFixture::SetUp();
    std::ofstream(folder.file("url.ini")) << "[webserver]\nurl=" << serviceUrl() << "\n";
    service.watchConfig(folder.file("config.ini"));
    createWindows();
    showLoginWindow();
}

void LoginFixture::typeLogin(const std::string& user, const std::string& password)
{
    form1->Uxm.set_text(user);
    form1->Umm.set_text(password);
}

std::string LoginFixture::configText()
{
    std::ifstream in(folder.file("config.ini"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quendrix::test
