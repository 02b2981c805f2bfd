// The units, community-tab and abstinence screens of the general settings list.
#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AbstinenceModeViewController.h"
#include "views/SettingsTables.h"
#include "shell/SocialSettingsViewController.h"
#include "shell/UnitSettingsViewController.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Shared look of the three screens. Automatic insets are off, so each screen calls
// KeepRowsBetweenBars from viewWillLayoutSubviews.
void setUpTable(ui::TableView& table) {
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table.setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table.setAlwaysBounceVertical(true);
}

void logToBoth(const char* event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// Builds a new cell each time. Selection is off because only the switch reacts to a tap.
std::shared_ptr<ui::TableViewCell> switchCell(const std::string& text, const std::shared_ptr<ui::Switch>& control) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SwitchCell");
    cell->textLabel()->setText(text);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryView(control);
    return cell;
}

} // namespace

// ---- Units -------------------------------------------------------------------------------------

void UnitSettingsViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

void UnitSettingsViewController::viewDidLoad() {
    setTitle(Localized("Units"));
    setUpTable(*tableView());
}

std::optional<std::string> UnitSettingsViewController::titleForHeader(ui::TableView&, int section) {
    return Localized(section == 0 ? "Select weight unit" : "Select temperature unit");
}

// Puts the checkmark on the row that matches the stored unit. The two keys run in opposite
// directions: a stored 0 marks Pounds, the first row, for weight, but Celsius, the second row, for
// temperature.
std::shared_ptr<ui::TableViewCell> UnitSettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("UnitCell");
    // One identifier serves both sections, so the text and the accessory are both set on each
    // call; a reused cell would otherwise keep an old checkmark.
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "UnitCell");
    bool marked;
    if (ip.section == 0) {
        const bool kilograms = defaults().integerForKey(WeightUnitKey) != 0;
        cell->textLabel()->setText(Localized(ip.row == 0 ? "Pounds" : "Kilograms"));
        marked = ip.row == 0 ? !kilograms : kilograms;
    } else {
        const bool fahrenheit = defaults().integerForKey(TempUnitKey) != 0;
        cell->textLabel()->setText(Localized(ip.row == 0 ? "Fahrenheit" : "Celsius"));
        marked = ip.row == 0 ? fahrenheit : !fahrenheit;
    }
    cell->setAccessoryType(marked ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    return cell;
}

void UnitSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // The weight key takes the row number as it is, so Kilograms in row 1 stores 1. The
    // temperature key takes the reverse: Fahrenheit in row 0 stores 1 and Celsius in row 1 stores
    // 0. An empty result counts as not saved.
    const bool saved = ip.section == 0 ? DBInfo::setInteger(ip.row, WeightUnitKey).has_value()
                                       : DBInfo::setInteger(ip.row == 0 ? 1 : 0, TempUnitKey).has_value();
    // The reload runs whether or not the save worked, so cellForRow reads the key again and the
    // checkmark follows the stored value and not the tap.
    table.reloadData();
    table.deselectRow(ip, true);
    if (!saved) ShowChangeNotSavedAlert();
}

// ---- Community tab -----------------------------------------------------------------------------

void SocialSettingsViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

void SocialSettingsViewController::viewDidLoad() {
    setTitle(Localized("Menolia Social"));
    setUpTable(*tableView());
    // Set as soon as the screen loads, whether or not the switch is then moved.
    defaults().setBool(didHideSocialValueChangedKey, true);
}

std::shared_ptr<ui::TableViewCell> SocialSettingsViewController::cellForRow(ui::TableView&, ui::IndexPath) {
    auto control = std::make_shared<ui::Switch>();
    // switchValueChanged acts only on a switch with this tag, so the two numbers must stay equal.
    control->setTag(300);
    // The state is set before the target is added, so filling in the stored value cannot call
    // switchValueChanged.
    control->setOn(defaults().boolForKey(HideSocialTabKey), false);
    control->addTarget(this, &SocialSettingsViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
    return switchCell(Localized("Hide Social Tab"), control);
}

void SocialSettingsViewController::switchValueChanged(ui::Switch& control) {
    if (control.tag() == 300) updateHideSocialTab(control.isOn());
}

// Saves the choice and leaves the table alone on success, since the switch already shows the new
// state.
void SocialSettingsViewController::updateHideSocialTab(bool hide) {
    if (DBInfo::setBool(hide ? 1 : 0, HideSocialTabKey)) return;
    // After a failed save the reload makes cellForRow build a new switch from the stored value,
    // which takes back the user's move.
    tableView()->reloadData();
    ShowChangeNotSavedAlert();
}

// ---- Abstinence mode ---------------------------------------------------------------------------

AbstinenceModeViewController::AbstinenceModeViewController(std::string interfaceFile)
    : ui::TableViewController(ui::TableViewStyle::Grouped), interfaceFile_(std::move(interfaceFile)) {
    // The switches are made here and kept as members, so they exist before viewDidLoad sets them
    // and cellForRow can attach the same ones again after a reload.
    intimacySwitch_ = std::make_shared<ui::Switch>();
    fertilitySwitch_ = std::make_shared<ui::Switch>();
}

void AbstinenceModeViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

void AbstinenceModeViewController::viewDidLoad() {
    setTitle(Localized("Abstinence Mode"));
    setUpTable(*tableView());
    // Both stored states are loaded before the targets are added, so loading them neither logs an
    // event nor writes the defaults.
    fertilitySwitch_->setOn(defaults().boolForKey(FertilityModeKey), false);
    intimacySwitch_->setOn(defaults().boolForKey(IntimacyModeKey), false);
    intimacySwitch_->addTarget(this, &AbstinenceModeViewController::enableIntimacySwitch,
                               ui::ControlEvent::ValueChanged);
    fertilitySwitch_->addTarget(this, &AbstinenceModeViewController::enableFertilitySwitch,
                                ui::ControlEvent::ValueChanged);
}

std::shared_ptr<ui::TableViewCell> AbstinenceModeViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    // Row 0 is the intimacy switch and any other row gets the fertility one, whose longer label
    // may shrink to fit.
    if (ip.row == 0) return switchCell(Localized("Hide Intimacy"), intimacySwitch_);
    auto cell = switchCell(Localized("Hide Ovulation/Fertility"), fertilitySwitch_);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    return cell;
}

void AbstinenceModeViewController::enableIntimacySwitch() {
    // The event is logged only for switching on, while the state is stored both ways. The value
    // goes directly to the defaults, so there is no save result to check and no alert, unlike the
    // social tab switch.
    if (intimacySwitch_->isOn()) logToBoth("add_abstinence_hideintimacy");
    defaults().setBool(IntimacyModeKey, intimacySwitch_->isOn());
}

void AbstinenceModeViewController::enableFertilitySwitch() {
    if (fertilitySwitch_->isOn()) logToBoth("add_abstinence_hideovulation");
    // Stored for on and off alike; viewDidLoad reads this key back when the screen is next loaded.
    defaults().setBool(FertilityModeKey, fertilitySwitch_->isOn());
}
