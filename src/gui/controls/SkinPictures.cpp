// Each skin file decoded once, shared by the slots that show it.
#include "controls/SkinPictures.h"

#include "controls/ImgBtn.h"
#include "controls/Skin.h"

namespace quendrix {

Glib::RefPtr<Gdk::Pixbuf> SkinPictures::get(const std::string& name)
{
    auto found = m_loaded.find(name);
    if (found == m_loaded.end())
        found = m_loaded.emplace(name, loadSkin(name, m_scale)).first;
    return found->second;
}

void SkinPictures::loadButton(TImgBtn& button, const std::string& normal, const std::string& hover)
{
    button.setPicture(get(normal));
    button.setNormalPic(get(normal));
    button.setMouseEnterPic(get(hover));
    button.setMouseDownPic(get(hover));
}

}  // namespace quendrix
