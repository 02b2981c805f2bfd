/*
 * Runs three settings screens, each a table whose value rows open a slide-up picker. The base
 * class supplies the layout, the cells and the picker handling; the subclasses supply the rows,
 * the lists of choices and the saving. A row tap goes to openPicker, and the picker answers
 * through valuePickerView with a row number. The subclass tells from the panel's context which
 * setting is meant, turns the row into a value, stores it through DBInfo and reloads the table.
 * This happens as the picker settles, so Done saves nothing.
 */
#include "views/SettingsValueViewController.h"

#include <algorithm>

#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"

using foundation::Localized;

namespace {

// The first %d (or %@) of a looked-up text takes the number.
std::string FillCount(std::string text, int count) {
    // A %@ is filled only when the text holds no %d at all; a text with neither comes back
    // unchanged. Both marks are two characters long, hence the 2 in the replace.
    for (const char* mark : {"%d", "%@"}) {
        const auto at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, 2, std::to_string(count));
    }
    return text;
}

// Needs at least one value: a count of 0 would put the upper bound at -1, below the lower one,
// which std::clamp does not allow.
int Clamp(int index, size_t count) { return std::clamp(index, 0, static_cast<int>(count) - 1); }

} // namespace

std::string DayCountText(int count, const std::string& format) {
    // "%%d %@" -> "%d Days": the %% keeps the count's place for the second step.
    std::string key = format;
    const auto unit = key.find("%@");
    if (unit != std::string::npos) key.replace(unit, 2, PluralizeUnlessOne(count, "Day"));
    const auto percent = key.find("%%");
    if (percent != std::string::npos) key.replace(percent, 2, "%");
    // The lookup happens with the number's mark still in the key, so one translation serves all
    // counts with the same unit form and can place the number where its language wants it. For 4,
    // the key "%d Days" is looked up and then filled to "4 Days".
    return FillCount(Localized(key), count);
}

// ---- Shared frame ------------------------------------------------------------------------------

void SettingsValueViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::groupTableBackground());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    // These frames are only a start; viewWillLayoutSubviews sets both again once the bars are
    // known.
    tableView_ = std::make_shared<ui::TableView>(contentSubview_->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    contentSubview_->addSubview(tableView_);
    root->addSubview(contentSubview_);
    setView(root);
}

void SettingsValueViewController::viewDidLoad() {
    // contentSubview already starts below the bars, so an inset added by the table would push its
    // rows down a second time.
    tableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView_->setAlwaysBounceVertical(true);
}

void SettingsValueViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    // The two lengths overlap, so the larger one is used and not their sum. With a safe area of 44
    // and a guide of 64, the content starts at 64, and a view 667 high leaves it 603.
    const double top = std::max(safe.top, topLayoutGuideLength());
    contentSubview_->setFrame({0, top, b.width, b.height - top});
    tableView_->setFrame(contentSubview_->bounds());
    // Kept for loadValuePickerWithValues, which passes it to the panel; it is 0 until the first
    // layout pass.
    viewBottomInset_ = safe.bottom;
}

void SettingsValueViewController::loadValuePickerWithValues(std::vector<std::string> values, int selectedIndex,
                                                            const std::string& context) {
    // A stored setting may lie outside the list: a period length of 20 asks for row 19 of 15
    // labels and gets row 14. This has to come before the next line, which moves the list away.
    const int index = Clamp(selectedIndex, values.size());
    auto picker = std::make_shared<MNValuePickerView>(std::move(values), index, this);
    // The context travels with the panel and is the only thing that tells valuePickerView which
    // row was tapped.
    picker->setContext(context);
    picker->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void SettingsValueViewController::openPicker(ui::TableView& table, ui::IndexPath ip, std::vector<std::string> values,
                                             int selectedIndex, const std::string& context) {
    // Stops a second row tap from opening another picker over this one. valuePickerViewDidFinish
    // is the counterpart, so whatever closes the panel has to lead there or the table stays
    // locked.
    table.setUserInteractionEnabled(false);
    loadValuePickerWithValues(std::move(values), selectedIndex, context);
    table.deselectRow(ip, true);
}

void SettingsValueViewController::valuePickerViewDidFinish(MNValuePickerView&) {
    tableView_->setUserInteractionEnabled(true);
}

std::shared_ptr<ui::TableViewCell> SettingsValueViewController::valueCell(ui::TableView& table, double minimumScale) {
    auto cell = table.dequeueReusableCell("ValueCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "ValueCell");
    // A reused cell keeps its earlier look, so these properties are set on each call; both texts
    // are left to the caller.
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(minimumScale);
    return cell;
}

// ---- Period length -----------------------------------------------------------------------------

void PeriodDaysViewController::viewDidLoad() {
    SettingsValueViewController::viewDidLoad();
    setTitle(Localized("Period Length"));
}

std::optional<std::string> PeriodDaysViewController::titleForFooter(ui::TableView&, int) {
    return Localized("Menolia will remove your period end button from your homepage 7 days after your default "
                     "period length if you do not input a period end date. If this happens and your period has not "
                     "ended, you can add a period end note from your add note page by clicking on \"period ended "
                     "today\".");
}

std::shared_ptr<ui::TableViewCell> PeriodDaysViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = valueCell(table);
    cell->textLabel()->setText(Localized("Default Period Length"));
    cell->detailTextLabel()->setText(DayCountText(DBInfo::defaultPeriodLength()));
    return cell;
}

void PeriodDaysViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // The list starts at 1 day, so a length of 5 is row 4. valuePickerView adds the 1 back, and
    // the two have to change together.
    openPicker(table, ip, NumberedLabelList(1, 15, Localized("%d Day"), Localized("%d Days")),
               DBInfo::defaultPeriodLength() - 1, "defaultPeriodLength");
}

void PeriodDaysViewController::valuePickerView(MNValuePickerView& panel, int index) {
    // The row is counted from 0, so row 4 is stored as 5. The reload below also runs after a
    // failed save and puts the stored length back in the cell.
    if (panel.context() == "defaultPeriodLength" && !DBInfo::setDefaultPeriodLength(index + 1))
        ShowChangeNotSavedAlert();
    tableView()->reloadData();
}

// ---- Cycle length ------------------------------------------------------------------------------

void DefaultCycleViewController::viewDidLoad() {
    SettingsValueViewController::viewDidLoad();
    setTitle(Localized("Cycle Length"));
}

std::optional<std::string> DefaultCycleViewController::titleForFooter(ui::TableView&, int) {
    return Localized("Menolia will use your last 3 cycles to calculate your future period dates. You can choose to "
                     "ignore certain cycles that fall beyond your average range. You can also force the app to use "
                     "a default cycle length to calculate your future periods.");
}

std::shared_ptr<ui::TableViewCell> DefaultCycleViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row == 3) {
        // Built anew on each call and not taken from the reuse queue, so a reload gives a switch
        // that matches the stored setting.
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SwitchCell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(Localized("Always Use Default Cycle"));
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        auto control = std::make_shared<ui::Switch>();
        control->setTag(300);
        // Set before the target is added, so this cannot call switchValueChanged.
        control->setOn(DBInfo::alwaysUseDefaultCycleLength(), false);
        control->addTarget(this, &DefaultCycleViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(control);
        return cell;
    }
    auto cell = valueCell(table, 0.1);
    switch (ip.row) {
    case 0:
        cell->textLabel()->setText(Localized("Default Cycle"));
        cell->detailTextLabel()->setText(DayCountText(DBInfo::defaultCycleLength()));
        break;
    case 1:
        cell->textLabel()->setText(Localized("Ignore Cycles Less Than"));
        cell->detailTextLabel()->setText(DayCountText(DBInfo::defaultMinCycleLength()));
        break;
    // Row 2, as row 3 has returned above.
    default:
        cell->textLabel()->setText(Localized("Ignore Cycles More Than"));
        // The flag is asked before the length, because choosing None still stores a length of 60,
        // which must not appear as a limit.
        cell->detailTextLabel()->setText(DBInfo::hasNoneDefaultMaxCycleLength()
                                             ? Localized("None")
                                             : DayCountText(DBInfo::defaultMaxCycleLength()));
        break;
    }
    return cell;
}

void DefaultCycleViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const std::string one = Localized("%d Day"), other = Localized("%d Days");
    switch (ip.row) {
    case 0:
        openPicker(table, ip, NumberedLabelList(1, 90, one, other), DBInfo::defaultCycleLength() - 1,
                   "defaultCycleLength");
        break;
    case 1:
        openPicker(table, ip, NumberedLabelList(1, 20, one, other), DBInfo::defaultMinCycleLength() - 1,
                   "defaultMinCycleLength");
        break;
    case 2: {
        // The lengths 40 to 90 take rows 0 to 50, and None follows as row 51. A limit of 45
        // selects row 5. A change to this range also has to reach the 51 and 40 below and the
        // numbers in valuePickerView.
        auto values = NumberedLabelList(40, 90, one, other);
        values.push_back(Localized("None"));
        const int index = DBInfo::hasNoneDefaultMaxCycleLength() ? 51 : DBInfo::defaultMaxCycleLength() - 40;
        openPicker(table, ip, std::move(values), index, "defaultMaxCycleLength");
        break;
    }
    // The switch row opens no picker and only loses its highlight.
    default: table.deselectRow(ip, true); break;
    }
}

void DefaultCycleViewController::valuePickerView(MNValuePickerView& panel, int index) {
    const std::string& context = panel.context();
    // Stays true for a context that matches none of the branches, so no alert appears when nothing
    // was to be saved.
    bool saved = true;
    if (context == "defaultCycleLength") {
        saved = DBInfo::setDefaultCycleLength(index + 1);
    } else if (context == "defaultMinCycleLength") {
        saved = DBInfo::setDefaultMinCycleLength(index + 1);
    } else if (context == "defaultMaxCycleLength") {
        // "None" and the length are one choice: both are stored or neither.
        saved = DBInfo::writeInOneUnit({HasNoneDefaultMaxCycleKey, DefaultMaxCycleKey}, [index] {
            // Row 5 stores false and 45; row 51 stores true and 60. When the first write fails, &&
            // skips the second and the unit reports failure.
            return DBInfo::setHasNoneDefaultMaxCycleLength(index > 50) &&
                   DBInfo::setDefaultMaxCycleLength(index > 50 ? 60 : index + 40);
        });
    }
    // Runs after a failed save as well, so the cell returns to the stored value.
    tableView()->reloadSections({0}, ui::TableViewRowAnimation::Fade);
    if (!saved) ShowChangeNotSavedAlert();
}

void DefaultCycleViewController::switchValueChanged(ui::Switch& control) {
    if (control.tag() != 300) return;
    defaultCycleChanged(control.isOn());
}

// Turning the switch off is stored at once. Turning it on stores nothing yet: the alert explains
// the effect first, and didDismissWithButtonIndex writes the answer.
void DefaultCycleViewController::defaultCycleChanged(bool on) {
    if (!on) {
        // After a successful write the switch already shows the right state; only a failure needs
        // the reload, which puts it back.
        if (!DBInfo::setBool(false, AlwaysDefaultCycleKey)) {
            tableView()->reloadData();
            ShowChangeNotSavedAlert();
        }
        return;
    }
    std::make_shared<ui::AlertView>("",
                                    Localized("Menolia will no longer use your past period data to calculate cycle "
                                              "length. It will always use your default cycle instead."),
                                    this, Localized("Cancel"), std::vector<std::string>{Localized("OK")})
        ->show();
}

void DefaultCycleViewController::didDismissWithButtonIndex(ui::AlertView&, int buttonIndex) {
    // OK is button 1, so Cancel writes false, the state before the switch was turned on.
    // has_value() tells whether the write worked, not what was written. The reload then rebuilds
    // the switch, which after Cancel goes back to off.
    const bool saved = DBInfo::setBool(buttonIndex == 1, AlwaysDefaultCycleKey).has_value();
    tableView()->reloadData();
    if (!saved) ShowChangeNotSavedAlert();
}

// ---- Default ovulation -------------------------------------------------------------------------

void DefaultOvulationViewController::viewDidLoad() {
    SettingsValueViewController::viewDidLoad();
    setTitle(Localized("Default Ovulation"));
}

std::optional<std::string> DefaultOvulationViewController::titleForFooter(ui::TableView&, int) {
    return Localized("To choose your default ovulation date, start at your next period date and count BACKWARDS to "
                     "when you will ovulate. Menolia is currently defaulted to 14 days before your next period.") +
           "\n\n" +
           Localized("Until you input your period start date, your ovulation will be calculated using your expected "
                     "period start date. Once you input your actual period start date, your previous month\u2019s "
                     "ovulation will be recalculated using this input. Ovulation is affected by many factors, both "
                     "environmental and your own unique health situation. Therefore this is an inprecise method of "
                     "estimating ovulation and should not be used to prevent pregnancy.");
}

std::shared_ptr<ui::TableViewCell> DefaultOvulationViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = valueCell(table);
    cell->textLabel()->setText(Localized("Default Ovulation"));
    // For 14 the key becomes "%d Days Before Period", the same one the picker's labels use, so the
    // row and the picker share a translation.
    cell->detailTextLabel()->setText(DayCountText(DBInfo::defaultOvulationDays(), "%%d %@ Before Period"));
    return cell;
}

void DefaultOvulationViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // Row 0 is 1 day before the period, so a setting of 14 opens on row 13.
    openPicker(table, ip,
               NumberedLabelList(1, 30, Localized("%d Day Before Period"), Localized("%d Days Before Period")),
               DBInfo::defaultOvulationDays() - 1, "defaultOvulation");
}

void DefaultOvulationViewController::valuePickerView(MNValuePickerView& panel, int index) {
    // The context is tested first, so a panel opened for anything else writes nothing and raises
    // no alert, though the table still reloads.
    if (panel.context() == "defaultOvulation" && !DBInfo::setDefaultOvulationDays(index + 1))
        ShowChangeNotSavedAlert();
    tableView()->reloadData();
}
