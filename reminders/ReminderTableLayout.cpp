/*
 * Places a reminder screen's table below the top bar and attaches its explanation footer. The
 * footer is fitted to the table's width, so LayoutReminderTable() has to run before
 * ShowExplanationFooter() whenever the size changes.
 */
#include "reminders/ReminderTableLayout.h"

#include <algorithm>

#include "reminders/TTCNotificationSettingsViewController.h"

void SetUpReminderTable(ui::TableView& table) {
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(ui::Color::groupTableBackground());
    table.setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table.setAlwaysBounceVertical(true);
}

double LayoutReminderTable(ui::ViewController& screen, ui::TableView& table) {
    const ui::Rect b = screen.view()->bounds();
    const ui::EdgeInsets safe = screen.view()->safeAreaInsets();
    const double top = std::max(safe.top, screen.topLayoutGuideLength());
    // The larger top inset wins: with 47 and 91 in a view 844 high, the table starts at 91 and is
    // 753 high.
    table.setFrame({0, top, b.width, b.height - top});
    return safe.bottom;
}

std::shared_ptr<ui::View> MakeExplanationFooter(const std::shared_ptr<ui::Label>& label) {
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    footer->addSubview(label);
    return footer;
}

void ShowExplanationFooter(ui::TableView& table, const std::shared_ptr<ui::View>& footer, ui::Label& label) {
    // Sized before it is assigned, so the table receives a footer already fitted.
    LayoutExplanationFooter(table, *footer, label);
    table.setTableFooterView(footer);
}
