// Making both windows in a throwaway folder, and ending them.
#include "WindowFixture.h"

namespace quendrix::test {

// The skin is written into the folder before that folder becomes the current directory.
void WindowFixture::SetUp()
{
    skin = writeTestSkin(folder.path());
    cwd = std::make_unique<CurrentDirectory>(folder.path());
}

void WindowFixture::TearDown()
{
    // form2 goes first because it was built holding a reference to *form1. The pump then serves
    // the work the destroyed windows left queued, while the test folder is still current.
    form2.reset();
    form1.reset();
    pump();
    cwd.reset();
}

void WindowFixture::createWindows()
{
    form1 = std::make_unique<TForm1>(application(), dialogs, folder.path());
    // TForm2 takes *form1, so form1 must exist first.
    form2 = std::make_unique<TForm2>(application(), dialogs, *form1);
    form1->setInfoWindow(*form2);
}

void WindowFixture::showLoginWindow()
{
    form1->show();
    // Both the window and its back widget must be mapped. On failure ASSERT_TRUE returns from this
    // method before the pump.
    ASSERT_TRUE(waitUntil([this] { return form1->get_mapped() && form1->back.get_mapped(); }));
    pump();
}

}  // namespace quendrix::test
