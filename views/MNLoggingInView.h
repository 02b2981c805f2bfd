#pragma once
// A full-area overlay shown while the account logs in; the owner removes it.

#include <memory>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

// Light grey with a grey spinner and "Logging in..." side by side in the middle.
class MNLoggingInView : public ui::View {
public:
    explicit MNLoggingInView(const ui::Rect& frame);
    ui::ActivityIndicator& spinner() { return *spinner_; }
    ui::Label& label() { return *label_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<ui::Label> label_;
};
