#pragma once
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The settings tables adjust no content inset by themselves: their rows start below the bars.
// Called as the screen lays out; only a change is set, as setting the inset asks for another
// layout pass.
inline void KeepRowsBetweenBars(ui::ViewController& screen, ui::TableView& table) {
    const ui::EdgeInsets inset{screen.topLayoutGuideLength(), 0, screen.bottomLayoutGuideLength(), 0};
    const ui::EdgeInsets now = table.contentInset();
    if (now.top != inset.top || now.bottom != inset.bottom) table.setContentInset(inset);
}
