#pragma once
// A full-area overlay an owner lays over content while it waits; the owner removes it.

#include <memory>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

// Dimmed black with a large white spinner in the middle.
class MNLoadingView : public ui::View {
public:
    explicit MNLoadingView(const ui::Rect& frame);
    ui::ActivityIndicator& spinner() { return *spinner_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ActivityIndicator> spinner_;
};

// Lays the owner's overlay over the whole of `view`, making it on first use.
void MNShowLoadingView(std::shared_ptr<MNLoadingView>& overlay, ui::View& view);
