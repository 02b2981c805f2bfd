#pragma once
// A full-area overlay for a screen that needs the network; the owner removes it.

#include <memory>

#include "platform/ui/Label.h"

// Light grey with "No internet connection" in the middle.
class MNNoInternetView : public ui::View {
public:
    explicit MNNoInternetView(const ui::Rect& frame);
    ui::Label& label() { return *label_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> label_;
};
