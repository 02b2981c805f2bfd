/*
 * Shows a one-row table whose switch turns luteal-length prediction on or off, with a long
 * explanation below it as the table footer. The setting itself lives in MNTtcService: cellForRow
 * reads it when the row is built, and switchValueChanged writes it back, undoing the flip if the
 * service refuses. The footer is built on first request and kept in footerView_, so later
 * appearances hand the table the same view.
 */
#include "fertility/TTCPredictUsingLutealLengthTableViewController.h"

#include "fertility/MNTtcService.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "views/SettingsTables.h"

using foundation::Localized;

// The adjacent literals join into one string, so the whole text is a single lookup key. Changing a
// word here also changes the key the string table must hold.
std::string TTCPredictUsingLutealLengthTableViewController::explanationText() {
    return Localized(
        "Menolia normally predicts your next period start date using your average cycle length. For example, if your "
        "average cycle length is 28 days, Menolia will predict your next period as coming 28 days after the start of "
        "your last period.\n\n"
        "Predict Periods Using Luteal Length overrides this method of predicting your next period once Menolia has "
        "detected that you\u2019ve ovulated. Once ovulation is detected via the TTC notes that you\u2019ve inputted, "
        "instead of continuing to use your average cycle, it will now predict your next period start date using your "
        "ovulation + luteal length. Your luteal length is the number of days that typically pass between your "
        "ovulation day and the start of your next period. Using this method once ovulation is detected will likely "
        "make your predicted period start date more accurate since luteal length for most women is fairly constant.\n\n"
        "By default, Menolia sets your luteal length as 14 days. However, you can change your luteal length by going "
        "to your app\u2019s Settings/General/Ovulation page. Menolia will also change your luteal length to more "
        "accurately determine your luteal length by using your inputted TTC notes once you have inputted TTC notes "
        "for at least one cycle.");
}

void TTCPredictUsingLutealLengthTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void TTCPredictUsingLutealLengthTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    tableView()->setTableFooterView(footerView());
}

void TTCPredictUsingLutealLengthTableViewController::viewWillLayoutSubviews() {
    KeepRowsBetweenBars(*this, *tableView());
}

// Measures the text against the table's width at the first call and returns the same view from
// then on, so the table needs its real width by that time.
const std::shared_ptr<ui::View>& TTCPredictUsingLutealLengthTableViewController::footerView() {
    if (!footerView_) {
        const double width = tableView()->bounds().width;
        const ui::Font font = ui::Font::systemFont(15);
        constexpr long kLines = 1000;
        const std::string text = explanationText();
        explanationFooterLabel_ = std::make_shared<ui::Label>();
        auto& label = *explanationFooterLabel_;
        label.setBackgroundColor(ui::Color::clear());
        label.setTextColor(ui::Color::gray());
        label.setFont(font);
        label.setNumberOfLines(kLines);
        label.setText(text);
        // On a table 320 points wide the label starts at 20 and is 280 wide, which leaves 20 on
        // either side. The height is measured with the label's own font, line limit and width, so
        // it matches the text as drawn.
        label.setFrame({20, 0, width - 40, TextSizeForLabel(text, font, kLines, width - 40).height});
        footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, label.frame().maxY()});
        footerView_->setBackgroundColor(ui::Color::clear());
        footerView_->addSubview(explanationFooterLabel_);
    }
    return footerView_;
}

std::shared_ptr<ui::TableViewCell> TTCPredictUsingLutealLengthTableViewController::cellForRow(ui::TableView& table,
                                                                                             ui::IndexPath) {
    constexpr const char* kCellID = "TTCPredictUsingLutealLengthSwitchID";
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellID);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(Localized("Predict Periods Using Luteal Length"));
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    // A new switch is made even for a reused cell. It gets its value before the target is
    // attached, so filling the row is not mistaken for a tap.
    auto control = std::make_shared<ui::Switch>();
    control->setOn(MNTtcService::sharedService().ttcPredictPeriodsUsingLutealLengthEnabledSettingValue(), false);
    control->addTarget(this, &TTCPredictUsingLutealLengthTableViewController::switchValueChanged,
                       ui::ControlEvent::ValueChanged);
    cell->setAccessoryView(control);
    return cell;
}

void TTCPredictUsingLutealLengthTableViewController::switchValueChanged(ui::Switch& control) {
    // The switch has already moved when this runs. If the service returns false after a flip to
    // on, isOn() is still true, so the next line sets it back to off before the alert.
    if (MNTtcService::sharedService().setTTCPredictPeriodsUsingLutealLengthEnabled(control.isOn())) return;
    control.setOn(!control.isOn(), true);
    ShowChangeNotSavedAlert();
}
