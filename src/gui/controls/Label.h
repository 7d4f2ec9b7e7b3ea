// A text label of fixed size, drawn transparently over what lies beneath and cut off at
// its edges; it takes the pointer events over its area, so a press on it moves nothing.
#pragma once

#include <string>

#include "controls/GraphicControl.h"

namespace quendrix {

class TLabel : public TGraphicControl {
public:
    TLabel();
    ~TLabel() override;

    const std::string& Caption() const { return m_caption; }
    void setCaption(const std::string& caption);
    void setColor(const Gdk::RGBA& color);
    void setBold(bool bold);

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    std::string m_caption;
    Gdk::RGBA m_color{"black"};
    bool m_bold = false;
};

}  // namespace quendrix
