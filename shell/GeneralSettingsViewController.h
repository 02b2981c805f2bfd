/*
 * Declares a table screen whose rows lead to other settings screens or carry a switch. It has no
 * data members of its own: the table callbacks read stored values when asked, and the load methods
 * hand new screens to the private push.
 */
#pragma once
#include <memory>

#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

// The general settings list: the cycle values, catalogue lists, units and cycle-day switches, the
// lifestyle goals, abstinence mode, the community tab and the legacy features.
class GeneralSettingsViewController : public ui::TableViewController {
public:
    explicit GeneralSettingsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Each of these can be called without a row tap, as none depends on the selection;
    // didSelectRow takes care of deselecting.
    void loadPeriodLengthSetting();
    void loadCycleLengthSetting();
    void loadOvulationSetting();
    void loadSymptomsSetting();
    void loadMoodsSetting();
    void loadUnitSetting();
    void loadAbstinenceSetting();
    void loadSocialSetting();
    void loadBackupRestoreViaEmailSetting();
    void loadCompanionSetting();
    void loadStepsGoalVC();
    void loadWeightGoalVC();
    void loadHeightVC();
    void loadSleepGoalVC();
    void loadCalorieIntakeGoalVC();
    void loadWaterIntakeGoalVC();
    // The two cycle-day switches, told apart by tag.
    void switchValueChanged(ui::Switch& control);

    // Fixed at six, also when the social section is empty, because the other table methods
    // identify sections by number. A new section needs a case in numberOfRows, or it shows no
    // rows.
    int numberOfSections(ui::TableView&) override { return 6; }
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void push(const std::shared_ptr<ui::ViewController>& screen);
};
