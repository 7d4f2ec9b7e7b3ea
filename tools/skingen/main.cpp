// skingen OUTDIR: draws the 50 skin pictures of both windows into OUTDIR.

#include <pangomm/init.h>

#include <exception>
#include <filesystem>
#include <iostream>

#include "InfoPictures.h"
#include "LoginPictures.h"
#include "PanelPictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: skingen OUTDIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        Pango::init();
        quendrix::skingen::drawLoginPictures(dir);
        quendrix::skingen::drawPanelPictures(dir);
        quendrix::skingen::drawInfoPictures(dir);
    } catch (const std::exception& e) {
        std::cerr << "skingen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
