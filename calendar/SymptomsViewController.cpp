/*
 * Lists the visible symptoms as table rows, each with a three-segment picture control, and writes
 * a picked level into the note at once. cellForRow reads the level from the note and hands the
 * control its symptom; the control's delegate call later takes that symptom back and stores or
 * removes the level. Two notification observers refresh the list when symptoms are updated or a
 * custom one is removed. Without a note the rows show no selection and picks are ignored.
 */
#include "calendar/SymptomsViewController.h"

#include "calendar/NoteTabSupport.h"
#include "calendar/SymptomsEditViewController.h"
#include "charts/MNJSLineChartViewController.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

// cellForRow finds a reused cell's label and control again by these tags, so building and lookup
// must use the same values.
constexpr long kLabelTag = 30;
constexpr long kControlTag = 70;
constexpr const char* kCellID = "imagesegmented";

} // namespace

// Observing starts here and not in viewDidLoad, so a removal reaches the note even if the tab's
// view was never loaded. The callbacks hold the controller weakly and do nothing once it is gone.
SymptomsViewController::SymptomsViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<SymptomsViewController> weak(this);
    removeObserver_ = center.addObserver(MNCustomSymptomDidRemove, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->customSymptomDidRemove(n);
    });
    updateObserver_ = center.addObserver(MNSymptomDidUpdate, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->loadSymptoms();
    });
}

void SymptomsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    const ui::Rect b = root->bounds();
    symptomsTableView_ = std::make_shared<ui::TableView>(b, ui::TableViewStyle::Plain);
    symptomsTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    symptomsTableView_->setDataSource(this);
    symptomsTableView_->setDelegate(this);
    root->addSubview(symptomsTableView_);
    // The footer bar is only built here; viewDidLoad attaches it to the table.
    notetabs::FooterBar bar = notetabs::makeFooterBar(b.width, Localized("add symptom"));
    editView_ = bar.view;
    addSymptomButton_ = bar.addButton;
    chartShortCutButton_ = bar.chartButton;
    chartShortCutButton2_ = bar.chartButton2;
    addSymptomButton_->addTarget(this, &SymptomsViewController::loadEditing, ui::ControlEvent::TouchUpInside);
    for (auto& chart : {chartShortCutButton_, chartShortCutButton2_})
        chart->addTarget(this, &SymptomsViewController::shortCutToCharts, ui::ControlEvent::TouchUpInside);
    setView(root);
}

void SymptomsViewController::viewDidLoad() {
    symptomsTableView_->setTableFooterView(editView_);
    const ui::Color background = ui::Color::rgb(239, 239, 244);
    symptomsTableView_->setBackgroundColor(background);
    view()->setBackgroundColor(background);
    // The inset takes back the blank top a header leaves: the blank header is there, so the
    // first row sits right under the tabs and can still be reached.
    symptomsTableView_->setTableHeaderView(std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().width, 30}));
    // The -30 must match the header's height of 30: a taller header would leave a gap, a shorter
    // one would push part of the first row out of sight.
    symptomsTableView_->setContentInset({-30, 0, 0, 0});
}

void SymptomsViewController::viewWillAppear(bool) { updateUI(); }

void SymptomsViewController::updateUI() {
    if (isViewLoaded()) loadSymptoms();
}

// Replaces the whole list and reloads at once, so row numbers and list entries stay in step.
// Before the view is loaded only the list is refreshed.
void SymptomsViewController::loadSymptoms() {
    // Hidden symptoms only leave the list; their levels stay in the note.
    visibleSymptoms_ = Symptom::allVisibleSymptoms();
    if (symptomsTableView_) symptomsTableView_->reloadData();
}

void SymptomsViewController::loadEditing() {
    if (auto* nav = navController())
        nav->pushViewController(std::make_shared<SymptomsEditViewController>(ui::TableViewStyle::Grouped), true);
}

void SymptomsViewController::shortCutToCharts() {
    notetabs::logToBoth("view_charts_fromsymptom");
    auto chart = std::make_shared<MNJSLineChartViewController>("MNJSLineChartViewController");
    chart->setChartType(MNChartType::Symptoms);
    chart->setTitle(Localized("Symptoms"));
    if (auto* nav = navController()) nav->pushViewController(chart, true);
}

// The list is reloaded first, so it is right even when the early return skips the note.
void SymptomsViewController::customSymptomDidRemove(const foundation::Notification& notification) {
    loadSymptoms();
    const std::int64_t pk = notetabs::removedKey(notification.userInfo.json(), "symptomIDKey");
    if (pk < 0 || !note_) return;
    // Only the key is taken from the notification, so an otherwise blank symptom carrying that key
    // is passed to the note.
    Symptom removed;
    removed.setPrimaryKey(pk);
    note_->removeSymptom(removed);
}

// The built-in "Flow Notes" symptom is shown as "Spotting" or "Flow", depending on isSpotting_. A
// custom symptom of the same name keeps its own name.
std::string SymptomsViewController::shownName(const Symptom& symptom) const {
    if (!symptom.custom() && EqualsIgnoringCase(symptom.name(), "Flow Notes"))
        return Localized(isSpotting_ ? "Spotting" : "Flow");
    return Localized(symptom.name());
}

int SymptomsViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(visibleSymptoms_.size()); }

std::shared_ptr<ui::TableViewCell> SymptomsViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // A reused cell still carries the previous row's symptom, so the block for new cells sets only
    // what all rows share; the name, pictures, level and user data are set on every pass below.
    auto cell = table.dequeueReusableCell(kCellID);
    const double width = ui::Screen::applicationFrame().width;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellID);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto label = std::make_shared<ui::Label>(ui::Rect{table.separatorInset().left, 2, width - 210, 40});
        label->setTag(kLabelTag);
        label->setFont(ui::Font::systemFont(17));
        label->setHighlightedTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.3);
        cell->contentView().addSubview(label);
        // The control fills the right-hand 200 points: on a width of 375 it starts at x = 175.
        auto control = std::make_shared<ImageSegmentedControl>(ui::Rect{width - 200, 2, 200, 40});
        control->setTag(kControlTag);
        control->setSegments(3);
        control->setDelegate(this);
        cell->contentView().addSubview(control);
    }
    const Symptom& symptom = visibleSymptoms_.at(static_cast<std::size_t>(indexPath.row));
    const std::string name = shownName(symptom);
    if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kLabelTag))) label->setText(name);
    if (auto control = std::dynamic_pointer_cast<ImageSegmentedControl>(cell->contentView().viewWithTag(kControlTag))) {
        control->setSegmentImagesName("symptoms/" + symptom.image_name());
        control->setSelectedIndex(note_ ? note_->valueForSymptom(symptom) : -1);
        // The control carries its own symptom, so the delegate call needs no row number and still
        // finds the right one after the list has changed.
        control->setUserData(symptom);
        control->setAccessibilityLabel(name);
    }
    return cell;
}

void SymptomsViewController::didSelectImageSegmentedControl(ImageSegmentedControl& control) {
    // The cast gives null when the user data is empty or holds another type, and the pick is then
    // ignored.
    const Symptom* symptom = std::any_cast<Symptom>(&control.userData());
    if (!symptom || !note_) return;
    // Clearing the selection removes the symptom from the note instead of storing -1 as a level.
    // Otherwise the index itself is the level: picking the third segment stores 2.
    if (control.selectedIndex() == -1) {
        note_->removeSymptom(*symptom);
        return;
    }
    note_->addSymptom(*symptom, control.selectedIndex());
    // Logs the symptom's own name, not the one shown, so a row reading "Spotting" is logged as
    // "Flow Notes". Removals return earlier and are not logged.
    notetabs::logToBoth("add_symptom", {{"symptom_type", symptom->name()}});
}
