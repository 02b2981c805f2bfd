#pragma once
// A button that carries numbers for its owner: the icon number of an editor's icon grid.

#include <cstdint>

#include "platform/ui/Button.h"

class ButtonData : public ui::Button {
public:
    using ui::Button::Button;

    std::int32_t value() const { return value_; }
    void setValue(std::int32_t value) { value_ = value; }
    std::int32_t section() const { return section_; }
    void setSection(std::int32_t section) { section_ = section; }
    bool isShow() const { return isShow_; }
    void setIsShow(bool show) { isShow_ = show; }

private:
    std::int32_t value_ = 0;
    std::int32_t section_ = 0;
    bool isShow_ = false;
};
