/*
 * Declares a settings screen whose table has two rows, one switch for each of the two things it
 * can hide. The screen owns both switches and lends them out through plain pointers.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

// Hide intimacy, hide ovulation and fertility: two plain user defaults the calendar and chart
// screens read when they next draw.
class AbstinenceModeViewController : public ui::TableViewController {
public:
    explicit AbstinenceModeViewController(std::string interfaceFile = "AbstinenceModeViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void enableIntimacySwitch();
    void enableFertilitySwitch();
    // Borrowed: the switch belongs to the screen, so the pointer must not be deleted or kept
    // beyond it.
    ui::Switch* intimacySwitch() const { return intimacySwitch_.get(); }
    ui::Switch* fertilitySwitch() const { return fertilitySwitch_.get(); }

    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Gives back no path for either row, so that the switches, not the rows, take the choice.
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override { return std::nullopt; }

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::Switch> intimacySwitch_;
    std::shared_ptr<ui::Switch> fertilitySwitch_;
};
