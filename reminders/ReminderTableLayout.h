#pragma once
// The layout the reminder setting screens share: one grouped table under the top bar, with an
// optional grey explanation under it.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "views/SwitchData.h"

// The group background, no automatic insets, and a bounce even when the rows fit.
void SetUpReminderTable(ui::TableView& table);
// The table fills the screen below the top bar. Returns the bottom safe inset: the pickers rise
// above it.
double LayoutReminderTable(ui::ViewController& screen, ui::TableView& table);
// A clear footer holding `label`.
std::shared_ptr<ui::View> MakeExplanationFooter(const std::shared_ptr<ui::Label>& label);
// Fits the footer to the table's width and sets it as the table's footer.
void ShowExplanationFooter(ui::TableView& table, const std::shared_ptr<ui::View>& footer, ui::Label& label);

// The first row: the reminder's name and the switch that turns it on; `changed` gets the switch.
template <class Screen>
std::shared_ptr<ui::TableViewCell> MakeReminderSwitchCell(const std::string& reuseID, const std::string& text, bool on,
                                                          Screen* screen, void (Screen::*changed)(ui::Switch&)) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, reuseID);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(text);
    auto control = std::make_shared<SwitchData>();
    control->setOn(on, false);
    control->addTarget(screen, changed, ui::ControlEvent::ValueChanged);
    cell->setAccessoryView(control);
    return cell;
}
