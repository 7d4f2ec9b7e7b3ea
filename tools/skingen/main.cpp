// skingen OUTDIR: draws the 50 skin pictures of both windows into OUTDIR, and the same
// pictures at twice the pixels, for windows at scale 2, into OUTDIR/@2.
// skingen --icon OUTDIR: draws the application icon in every size into OUTDIR.

#include <pangomm/init.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "AppIcon.h"
#include "InfoPictures.h"
#include "LoginPictures.h"
#include "Painter.h"
#include "PanelPictures.h"

int main(int argc, char** argv)
{
    const bool icon = argc == 3 && std::string_view(argv[1]) == "--icon";
    // A lone option is a mistake, not a folder to write into.
    if (!icon && (argc != 2 || argv[1][0] == '-')) {
        std::cerr << "usage: skingen OUTDIR | skingen --icon OUTDIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[argc - 1];
        std::filesystem::create_directories(dir);
        if (icon) {
            quendrix::skingen::drawAppIcon(dir);
            return 0;
        }
        Pango::init();
        for (const int scale : {1, 2}) {
            const std::filesystem::path out = scale == 1 ? dir : dir / "@2";
            std::filesystem::create_directories(out);
            quendrix::skingen::Painter::setScale(scale);
            quendrix::skingen::drawLoginPictures(out);
            quendrix::skingen::drawPanelPictures(out);
            quendrix::skingen::drawInfoPictures(out);
        }
    } catch (const std::exception& e) {
        std::cerr << "skingen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
