#pragma once
// A switch that carries the table row it stands in and an on/off value for its owner.

#include "platform/ui/Switch.h"

class SwitchData : public ui::Switch {
public:
    using ui::Switch::Switch;

    int row() const { return row_; }
    void setRow(int row) { row_ = row; }
    bool value() const { return value_; }
    void setValue(bool value) { value_ = value; }

private:
    int row_ = 0;
    bool value_ = false;
};
