// Both windows against a scripted service: url.ini in the settings folder points at it.
#pragma once

#include <string>

#include "ScriptedService.h"
#include "WindowFixture.h"

namespace quendrix::test {

class LoginFixture : public WindowFixture {
protected:
    void SetUp() override;

    // The service's address as url.ini gives it; a test may change it before SetUp ends.
    virtual std::string serviceUrl() { return service.baseUrl(); }

    void typeLogin(const std::string& user, const std::string& password);
    // The focused control of the login window.
    Gtk::Widget* focus() { return form1->get_focus(); }
    std::string configText();

    ScriptedService service;
};

}  // namespace quendrix::test
