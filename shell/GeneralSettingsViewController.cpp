/*
 * Builds a fixed list of settings in which a section and row number stand for one setting.
 * numberOfRows, cellForRow and didSelectRow each spell out that numbering on their own, so a row
 * added, moved or removed has to change in all of them together. Values are read from DBInfo and
 * the user defaults while the cells are built, and the whole table is reloaded at each appearance,
 * so no copy is kept here. A tap goes through one of the load methods to push, while the two
 * switches write their defaults directly.
 */
#include "shell/GeneralSettingsViewController.h"

#include <cmath>

#include "calendar/MoodsEditViewController.h"
#include "calendar/SymptomsEditViewController.h"
#include "health/MNCalorieIntakeGoalTableViewController.h"
#include "health/MNSleepGoalTableViewController.h"
#include "health/MNStepsGoalTableViewController.h"
#include "health/MNWaterIntakeGoalTableViewController.h"
#include "health/MNWeightGoalTableViewController.h"
#include "model/DBInfo.h"
#include "model/Environment.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "online/EmailBackupViewController.h"
#include "partner/CompanionUnsupportedViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "shell/AbstinenceModeViewController.h"
#include "shell/MNHeightTableViewController.h"
#include "views/SettingsTables.h"
#include "views/SettingsValueViewController.h"
#include "shell/SocialSettingsViewController.h"
#include "shell/UnitSettingsViewController.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

const ui::Color kAddBlue = ui::Color::rgb(0, 122, 255);

// The first %d, %@ or %.0f of a looked-up text takes the value.
std::string FillFirst(std::string text, const std::string& value) {
    // The marks are tried in this order, not in the order they stand in the text: "%d" is replaced
    // first even where "%@" comes before it. One call fills one mark, so a text with two marks
    // needs two calls.
    for (const char* mark : {"%d", "%@", "%.0f"}) {
        const auto at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, std::string(mark).size(), value);
    }
    // A text without a mark comes back unchanged and the value is dropped.
    return text;
}

// "%%d %@" with the unit made plural unless the count is 1, looked up, then the count filled in.
std::string CountText(long count, const std::string& unit) {
    // The unit is made plural before the lookup, so the singular and the plural are separate keys
    // in the translations. For 1 and "Hour" the key is "%d Hour", and the 1 goes in only after the
    // lookup.
    return FillFirst(Localized("%d " + PluralizeUnlessOne(count, unit)), std::to_string(count));
}

} // namespace

void GeneralSettingsViewController::viewDidLoad() {
    setTitle(Localized("General"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void GeneralSettingsViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // A goal or unit changed on a pushed screen shows up on return because the cells are built
    // anew from the stored values.
    tableView()->reloadData();
}

void GeneralSettingsViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

// Section 4 keeps its number outside English locales and merely has no rows, so the legacy section
// is 5 everywhere. The counts also guard the default branches of cellForRow and didSelectRow: a
// seventh row in section 2 would turn into a second water goal.
int GeneralSettingsViewController::numberOfRows(ui::TableView&, int section) {
    switch (section) {
    case 0: return 3;
    case 1: return 5;
    case 2: return 6;
    case 3: return 1;
    case 4: return IsEnglishLocale() ? 1 : 0;
    case 5: return 2;
    default: return 0;
    }
}

std::optional<std::string> GeneralSettingsViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 2) return Localized("Lifestyle");
    if (section == 5) return Localized("Legacy features");
    return std::string();
}

std::optional<double> GeneralSettingsViewController::heightForHeader(ui::TableView&, int section) {
    // An empty section 4 still gets a header and a footer, so each shrinks to one point: 2 points
    // in all instead of 40.
    return section == 4 && !IsEnglishLocale() ? 1.0 : 20.0;
}

std::optional<double> GeneralSettingsViewController::heightForFooter(ui::TableView&, int section) {
    return section == 4 && !IsEnglishLocale() ? 1.0 : 20.0;
}

// Each call makes a new cell and none is taken from the table for reuse. A switch therefore has
// its target attached exactly once, and no accessory or colour carries over from another row.
std::shared_ptr<ui::TableViewCell> GeneralSettingsViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    auto disclosure = [](const char* text) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "DisclosureCell");
        cell->textLabel()->setText(Localized(text));
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        return cell;
    };
    // The tag is what switchValueChanged goes by, so it has to match the numbers tested there. The
    // state is set before the target is attached, which keeps the initial value from being
    // reported as a change by the user.
    auto withSwitch = [this](const char* text, long tag, bool on) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SwitchCell");
        cell->textLabel()->setText(Localized(text));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto control = std::make_shared<ui::Switch>();
        control->setTag(tag);
        control->setOn(on, false);
        control->addTarget(this, &GeneralSettingsViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(control);
        return cell;
    };
    // The title is a key that is looked up here, while the detail is shown as given and has to be
    // translated and formatted by the caller.
    auto value = [](const char* text, const std::string& detail, ui::Color colour) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "ValueCell");
        cell->textLabel()->setText(Localized(text));
        cell->detailTextLabel()->setText(detail);
        cell->detailTextLabel()->setTextColor(colour);
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        return cell;
    };
    const ui::Color black = ui::Color::black();

    switch (ip.section) {
    case 0: {
        static const char* texts[] = {"Period Length", "Cycle Length", "Ovulation"};
        return disclosure(texts[ip.row % 3]);
    }
    case 1:
        switch (ip.row) {
        case 0: return disclosure("Symptoms");
        case 1: return disclosure("Moods");
        case 2: return disclosure("Weight/Temperature Units");
        // This default is stored the other way round from the switch: false in the store shows as
        // on. The row below uses its default directly.
        case 3: return withSwitch("Cycle Day on Homepage", 301, !defaults().boolForKey(disableCDOnHomepageKey));
        default: return withSwitch("Cycle Day in Calendar", 300, defaults().boolForKey(enableCDNumberKey));
        }
    case 2:
        switch (ip.row) {
        case 0: return value("Steps Goal", CountText(static_cast<long>(DBInfo::stepsGoal()), "Step"), black);
        case 1: {
            float weight = DBInfo::goalWeight();
            // Zero stands for no goal and is tested before any conversion; the row then invites
            // the user to add one, in blue.
            if (weight == 0)
                return value("Goal Weight", "+" + Localized("Add Goal"), kAddBlue);
            const int unit = DBInfo::weightUnit() != 0 ? 1 : 0;
            // The goal is held in pounds and converted for display only. With a nonzero unit, 150
            // pounds is shown as about 68 kilograms; with unit 0 it stays 150.
            if (unit != 0) weight = PoundsToKilograms(weight);
            return value("Goal Weight", WeightValueString(weight) + " " + WeightUnitName(unit), black);
        }
        case 2: {
            // Zero means no height has been entered. Otherwise it is shown in feet and inches,
            // with no unit setting consulted in this row.
            const float height = DBInfo::height();
            if (height == 0) return value("Height", "+" + Localized("Add Height"), kAddBlue);
            return value("Height", FeetInchesString(height), black);
        }
        case 3: return value("Sleep Goal", CountText(static_cast<long>(DBInfo::sleepGoalHours()), "Hour"), black);
        case 4: {
            char number[32];
            // The number is formatted without decimals first and then put in as text, because the
            // looked-up string is only searched for its mark and never used as a format. A goal of
            // 2000 with the text "%.0f Cal" gives "2000 Cal".
            std::snprintf(number, sizeof number, "%.0f", static_cast<double>(DBInfo::calorieIntakeGoal()));
            return value("Calorie Intake Goal", FillFirst(Localized("%.0f Cal"), number), black);
        }
        default: {
            const int unit = DBInfo::waterIntakeUnit() != 0 ? 1 : 0;
            // The goal is held in cups and shown in millilitres for a nonzero unit, otherwise in
            // fluid ounces: 8 cups become 64 ounces. Rounding to a whole number comes after the
            // conversion, so the stored goal is untouched.
            const float cups = static_cast<float>(DBInfo::waterIntakeGoalInCups());
            const float amount = unit != 0 ? CupsToMilliliters(cups) : CupsToFluidOunces(cups);
            // The inner call has to place the amount first. Were the unit name filled in first, it
            // would land on "%d", which is tried before "%@".
            const std::string text = FillFirst(FillFirst(Localized("%d %@"), std::to_string(static_cast<int>(
                                                                                  std::lround(amount)))),
                                               WaterUnitName(unit));
            return value("Water Intake Goal", text, black);
        }
        }
    case 3: return disclosure("Abstinence Mode");
    case 4: return disclosure("Menolia Social");
    default:
        if (ip.row == 0) {
            auto cell = disclosure("Backup/Restore Via Email");
            cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
            return cell;
        }
        return disclosure("Companion");
    }
}

// The section and row numbers mirror cellForRow. Rows that open a screen fall through to the
// deselection at the end, so they are not left highlighted on return; the switch rows leave early.
void GeneralSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    switch (ip.section) {
    case 0:
        if (ip.row == 0) loadPeriodLengthSetting();
        else if (ip.row == 1) loadCycleLengthSetting();
        else loadOvulationSetting();
        break;
    case 1:
        if (ip.row == 0) loadSymptomsSetting();
        else if (ip.row == 1) loadMoodsSetting();
        else if (ip.row == 2) loadUnitSetting();
        else return; // the switch rows have no tap
        break;
    case 2: {
        switch (ip.row) {
        case 0: loadStepsGoalVC(); break;
        case 1: loadWeightGoalVC(); break;
        case 2: loadHeightVC(); break;
        case 3: loadSleepGoalVC(); break;
        case 4: loadCalorieIntakeGoalVC(); break;
        default: loadWaterIntakeGoalVC(); break;
        }
        break;
    }
    case 3: loadAbstinenceSetting(); break;
    case 4: loadSocialSetting(); break;
    default:
        if (ip.row == 0) loadBackupRestoreViaEmailSetting();
        else loadCompanionSetting();
        break;
    }
    table.deselectRow(ip, true);
}

void GeneralSettingsViewController::switchValueChanged(ui::Switch& control) {
    // Tag 300 stores the switch as it stands, tag 301 stores its opposite, matching how cellForRow
    // reads them. Turning the homepage switch off stores true. Any other tag changes no setting.
    if (control.tag() == 300) defaults().setBool(enableCDNumberKey, control.isOn());
    else if (control.tag() == 301) defaults().setBool(disableCDOnHomepageKey, !control.isOn());
    defaults().synchronize();
}

void GeneralSettingsViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // Outside a navigation controller nothing happens, and the new screen is released when the
    // caller's pointer goes.
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// This and the load methods below create a fresh screen on each call and give it nothing but a
// name or a table style, so no setting is passed along from here.
void GeneralSettingsViewController::loadPeriodLengthSetting() {
    push(std::make_shared<PeriodDaysViewController>("PeriodDaysViewController"));
}
void GeneralSettingsViewController::loadCycleLengthSetting() {
    push(std::make_shared<DefaultCycleViewController>("DefaultCycleViewController"));
}
void GeneralSettingsViewController::loadOvulationSetting() {
    push(std::make_shared<DefaultOvulationViewController>("DefaultOvulationViewController"));
}
void GeneralSettingsViewController::loadSymptomsSetting() {
    push(std::make_shared<SymptomsEditViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadMoodsSetting() {
    push(std::make_shared<MoodsEditViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadUnitSetting() {
    push(std::make_shared<UnitSettingsViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadAbstinenceSetting() {
    push(std::make_shared<AbstinenceModeViewController>("AbstinenceModeViewController"));
}
void GeneralSettingsViewController::loadSocialSetting() {
    push(std::make_shared<SocialSettingsViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadBackupRestoreViaEmailSetting() {
    push(std::make_shared<EmailBackupViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadCompanionSetting() {
    push(std::make_shared<CompanionUnsupportedViewController>("CompanionUnsupportedViewController"));
}
void GeneralSettingsViewController::loadStepsGoalVC() {
    push(std::make_shared<MNStepsGoalTableViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadWeightGoalVC() {
    push(std::make_shared<MNWeightGoalTableViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadHeightVC() {
    push(std::make_shared<MNHeightTableViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadSleepGoalVC() {
    push(std::make_shared<MNSleepGoalTableViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadCalorieIntakeGoalVC() {
    push(std::make_shared<MNCalorieIntakeGoalTableViewController>(ui::TableViewStyle::Grouped));
}
void GeneralSettingsViewController::loadWaterIntakeGoalVC() {
    push(std::make_shared<MNWaterIntakeGoalTableViewController>(ui::TableViewStyle::Grouped));
}
