/*
 * Shows a two-row table for choosing between monthly and manual online backups, with a heading
 * above and an explanation below. The setting under onlineBackupScheduleKey is the lasting state:
 * viewWillAppear() copies it into scheduleSelected_, cellForRow() draws the check mark from that,
 * and didSelectRow() updates both. The row number carries the meaning throughout, 0 for monthly
 * and 1 for manual. Header and footer are plain views whose heights are computed to match the
 * heights reported to the table.
 */
#include "online/BackupDescriptionViewController.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

BackupDescriptionViewController::~BackupDescriptionViewController() {
    // The table was given a pointer to this object and may outlive it if something else still
    // holds a reference, so both links are cut. It is null when loadView() never ran.
    if (backupMessageTableView_) {
        backupMessageTableView_->setDataSource(nullptr);
        backupMessageTableView_->setDelegate(nullptr);
    }
}

void BackupDescriptionViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    // Made here because viewDidLoad() and the layout code use the table without a null check.
    backupMessageTableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    backupMessageTableView_->setDataSource(this);
    backupMessageTableView_->setDelegate(this);
    root->addSubview(backupMessageTableView_);
    setView(root);
}

void BackupDescriptionViewController::viewDidLoad() {
    setTitle(Localized("Schedule"));
    // Set again in viewWillAppear(), since the bar belongs to the navigation controller and
    // another of its screens may have changed it meanwhile.
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // viewDidLayoutSubviews() already places the table below the top guide; an automatic inset
    // would push the content down a second time.
    backupMessageTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    backupMessageTableView_->setAlwaysBounceVertical(true);
}

void BackupDescriptionViewController::viewDidLayoutSubviews() {
    const auto bounds = view()->bounds();
    const double top = topLayoutGuideLength();
    // With bounds 568 high and a top guide of 64, the table starts at 64 and is 504 high. The
    // lower limit of 0 avoids a negative height while the view is shorter than the guide.
    backupMessageTableView_->setFrame({0, top, bounds.width, std::max(0.0, bounds.height - top)});
}

void BackupDescriptionViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // True is stored for manual, hence row 1. Reading it on each appearance picks up a change made
    // elsewhere, and reloadData() below then redraws the rows.
    scheduleSelected_ = foundation::UserDefaults::standard().boolForKey(onlineBackupScheduleKey) ? 1 : 0;
    if (!isPush_)
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
            Localized("Done"), ui::BarButtonItemStyle::Plain, this, &BackupDescriptionViewController::done));
    backupMessageTableView_->reloadData();
}

void BackupDescriptionViewController::done() {
    // A delegate that answers true has taken over the closing, so dismissing here as well would do
    // it twice. Without a delegate the screen dismisses itself.
    if (auto* d = delegate(); d && d->backupDescriptionViewControllerDidFinish(*this)) return;
    dismissViewController(true);
}

// The order of the two rows is fixed by cellForRow() and by the values stored in didSelectRow(); a
// change to one needs the others changed too.
int BackupDescriptionViewController::numberOfRows(ui::TableView&, int) { return 2; }

std::shared_ptr<ui::TableViewCell> BackupDescriptionViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("BackupScheduleIdentifier");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "BackupScheduleIdentifier");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    auto* label = cell->textLabel();
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    label->setText(Localized(ip.row == 0 ? "Monthly" : "Manual"));
    // A reused cell may still look chosen from its last use, so the accessory and font are set in
    // both cases rather than for the chosen row alone.
    const bool chosen = scheduleSelected_ == ip.row;
    cell->setAccessoryType(chosen ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    label->setFont(chosen ? ui::Font::boldSystemFont(17) : ui::Font::systemFont(17));
    return cell;
}

// Must equal the height of the view made in viewForHeader(), whose label ends at 10 + 42 = 52 and
// leaves 8 below.
std::optional<double> BackupDescriptionViewController::heightForHeader(ui::TableView&, int) { return 60.0; }

std::shared_ptr<ui::View> BackupDescriptionViewController::viewForHeader(ui::TableView&, int) {
    const double width = ApplicationFrameSize().width;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, 60});
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, width - 20, 42});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(17));
    label->setNumberOfLines(2);
    label->setTextColor(ui::Color::black());
    label->setShadowColor(ui::Color::whiteColor());
    label->setShadowOffset({0, 1});
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(Localized("Choose your online backup schedule."));
    header->addSubview(label);
    return header;
}

std::string BackupDescriptionViewController::footerText() {
    // The two placeholders are filled in list order, and the blank line between them separates the
    // paragraphs.
    return FillFormat(
        "%@\n\n%@",
        {Localized("Monthly - The first monthly backup will occur the next time you go to the app's home page and "
                   "will automatically backup every month from then. iOS5+ preserves your data after OS updates, "
                   "thus a monthly backup is likely sufficient."),
         Localized("Manual - This is in case you are using this device as a secondary device and don't want it to "
                   "automatically backup monthly.")});
}

double BackupDescriptionViewController::footerTextHeight() {
    // The width and the 14-point font must be those of the label in viewForFooter(), or the text
    // would wrap differently from what was measured. A 320-wide screen gives 300, a margin of 10
    // on either side.
    const double width = ApplicationFrameSize().width - 20;
    // Very long text is held to a height of 500.
    return std::min(500.0, TextSizeForLabel(footerText(), ui::Font::systemFont(14), 0, width).height);
}

std::optional<double> BackupDescriptionViewController::heightForFooter(ui::TableView&, int) {
    // The 15 extra are the 10 above the label plus the 5 by which the label exceeds the measured
    // text. For text 200 high, the label spans 10 to 215 and the footer is 215 high.
    return footerTextHeight() + 15;
}

std::shared_ptr<ui::View> BackupDescriptionViewController::viewForFooter(ui::TableView&, int) {
    const double width = ApplicationFrameSize().width;
    const double h = footerTextHeight();
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, h + 15});
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, width - 20, h + 5});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(14));
    // A limit far above what the text needs, so that the height and not the line count bounds it.
    label->setNumberOfLines(100);
    label->setTextColor(ui::Color::darkGray());
    label->setShadowColor(ui::Color::whiteColor());
    label->setShadowOffset({0, 1});
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(footerText());
    footer->addSubview(label);
    return footer;
}

void BackupDescriptionViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // Has to precede reloadData(), because cellForRow() compares each row with this value to place
    // the check mark.
    scheduleSelected_ = ip.row;
    foundation::UserDefaults::standard().setBool(onlineBackupScheduleKey, ip.row == 1);
    table.reloadData();
    // Comes after the reload so that the highlight fades from the redrawn row, leaving the check
    // mark to show the choice.
    table.deselectRow(ip, true);
}
