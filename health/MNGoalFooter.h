#pragma once
// The goal line under the nutrition, water and steps lists: a grey right-aligned text at the top
// of the table footer that opens the goal screen when tapped.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

struct MNGoalFooter {
    std::shared_ptr<ui::View> view;
    ui::Label* label = nullptr;
};

// A footer as wide as the application frame and `height` high; `onTap` runs on a tap of the text.
MNGoalFooter MakeGoalFooter(double height, std::function<void()> onTap);
