/*
 * Edits one note's cervical mucus and cervical observations, plus a flag for ovulation today.
 * viewDidLoad builds the three observation rows and fills them from the note, so it must run
 * before the table asks for cells. Taps write straight into the note or the flag and log an event
 * to both analytics clients when something is set, not when it is cleared. The delegate is told
 * once the view has disappeared. Without a note the screen still shows, but mucus and observation
 * taps change nothing.
 */
#include "health/CervicalMucusViewController.h"

#include <algorithm>

#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

// Sends the event name alone; the value the person chose is not passed along.
void logToBoth(const std::string& event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// The position in this array is also the index into observationViews_ and controls_. Each row has
// its own identifier because each cell keeps its own observation view, and a shared one could
// bring back another row's controls.
const char* const kObservationIdentifiers[3] = {"positionObservation", "textureObservation", "openingObservation"};

} // namespace

CervicalMucusViewController::CervicalMucusViewController(std::string interfaceFile)
    : ui::TableViewController(ui::TableViewStyle::Grouped), interfaceFile_(std::move(interfaceFile)) {}

void CervicalMucusViewController::buildObservationViews() {
    struct RowText {
        const char* title;
        const char* prefix;
        const char* captions[3];
    };
    static const RowText rows[3] = {{"Position", "position", {"Low", "Med", "High"}},
                                    {"Texture", "texture", {"Firm", "Med", "Soft"}},
                                    {"Opening", "opening", {"Closed", "Med", "Open"}}};
    // Everything is placed from the table's width at this moment, and the resizing masks adapt it
    // later. At a width of 320 the control spans 105 to 305, and its captions start at 119, 178
    // and 233.
    const double w = tableView()->bounds().width;
    for (int i = 0; i < 3; ++i) {
        const RowText& text = rows[i];
        auto row = std::make_shared<ui::View>(ui::Rect{0, 0, w - 10, kObservationRowHeight});
        row->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        auto title = std::make_shared<ui::Label>(ui::Rect{10, 25, 100, 21}, Localized(text.title));
        // cellForRow finds the title again by this tag to give it the cell's font.
        title->setTag(1);
        row->addSubview(title);
        auto control = std::make_shared<ImageSegmentedControl>(ui::Rect{w - 215, 14, 200, 40});
        control->setSegmentImagesName(text.prefix);
        control->setSegments(3);
        control->setAccessibilityLabel(text.title);
        control->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        row->addSubview(control);
        const double captionX[3] = {14, 73, 128};
        for (int c = 0; c < 3; ++c) {
            // Under the keys, 19 points below the control's top as on the cervix panel.
            auto caption = std::make_shared<ui::Label>(ui::Rect{w - 215 + captionX[c], 33, 55, 21},
                                                       Localized(text.captions[c]));
            caption->setTextAlignment(ui::TextAlignment::Center);
            caption->setFont(ui::Font::systemFont(9));
            caption->setTextColor(ui::Color::darkGray());
            caption->setBackgroundColor(ui::Color::clear());
            caption->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
            row->addSubview(caption);
        }
        observationViews_[static_cast<size_t>(i)] = row;
        controls_[static_cast<size_t>(i)] = control;
    }
}

void CervicalMucusViewController::viewDidLoad() {
    setTitle(Localized("Fertility"));
    auto table = tableView();
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    // Has to come before the loop below, which dereferences the controls made here.
    buildObservationViews();
    // The note counts from 1 and uses 0 for no choice, while the control counts from 0 and uses
    // -1. So a stored 3 selects segment 2, and both 0 and 7 select none.
    const int values[3] = {note_ ? note_->coPosition() : 0, note_ ? note_->coTexture() : 0,
                           note_ ? note_->coOpening() : 0};
    for (int i = 0; i < 3; ++i) {
        auto& control = *controls_[static_cast<size_t>(i)];
        // Values from restored or partner copies may lie outside 0 to 3: they select nothing.
        control.setSelectedIndex(values[i] >= 1 && values[i] <= 3 ? values[i] - 1 : -1);
    }
    // Below the mucus kinds, the scale they run along: the first are not fertile, the last are.
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, table->bounds().width, 24});
    footer->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    notFertileLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 4, 140, 16}, Localized("Not Fertile"));
    fertileLabel_ = std::make_shared<ui::Label>(ui::Rect{footer->bounds().width - 155, 4, 140, 16}, Localized("Fertile"));
    fertileLabel_->setTextAlignment(ui::TextAlignment::Right);
    fertileLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    for (auto* l : {notFertileLabel_.get(), fertileLabel_.get()}) {
        l->setFont(ui::Font::systemFont(12));
        l->setTextColor(ui::Color::gray());
        l->setBackgroundColor(ui::Color::clear());
    }
    footer->addSubview(notFertileLabel_);
    footer->addSubview(fertileLabel_);
    fertileFooter_ = footer;
}

void CervicalMucusViewController::viewDidDisappear(bool) {
    if (auto* d = delegate_.get()) d->cervicalMucusViewControllerDidFinish(*this);
}

int CervicalMucusViewController::numberOfSections(ui::TableView&) { return 3; }

// One switch row, five kinds of mucus, three observations. The five must match the values 1 to 5
// that cellForRow and didSelectRow derive from the row.
int CervicalMucusViewController::numberOfRows(ui::TableView&, int section) {
    switch (section) {
    case 0: return 1;
    case 1: return 5;
    case 2: return 3;
    default: return 0;
    }
}

std::optional<std::string> CervicalMucusViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Cervical Mucus");
    if (section == 2) return Localized("Cervical Observations");
    return std::nullopt;
}

std::shared_ptr<ui::View> CervicalMucusViewController::viewForFooter(ui::TableView&, int section) {
    return section == 1 ? fertileFooter_ : nullptr;
}

std::optional<double> CervicalMucusViewController::heightForFooter(ui::TableView&, int section) {
    // The same 24 points that viewDidLoad gives the footer view; change both together.
    if (section == 1) return 24;
    return std::nullopt;
}

std::optional<double> CervicalMucusViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 2) return kObservationRowHeight;
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> CervicalMucusViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell("manualOvulationID");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "manualOvulationID");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            // The switch is made once with its cell and comes back with it on reuse, so the
            // handler is not added a second time.
            auto sw = std::make_shared<ui::Switch>();
            sw->setTag(kOvulatedTodaySwitchTag);
            sw->addTarget(this, &CervicalMucusViewController::setOvulationToday, ui::ControlEvent::TouchUpInside);
            cell->setAccessoryView(sw);
        }
        cell->textLabel()->setText(Localized("Ovulated Today"));
        if (auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get()))
            sw->setOn(isOvulationToday_ && isOvulationToday_->value);
        return cell;
    }
    if (indexPath.section == 1) {
        auto cell = table.dequeueReusableCell("Cell");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText(CervicalMucusName(indexPath.row + 1));
        // Row 0 stands for value 1, so a note holding 3 gets its checkmark on row 2, and a note
        // holding 0 on no row.
        const bool checked = note_ && note_->cm() == indexPath.row + 1;
        cell->setAccessoryType(checked ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
        return cell;
    }
    // Keeps the index within the three-element arrays whatever row is asked for.
    const int row = std::clamp(indexPath.row, 0, 2);
    const char* identifier = kObservationIdentifiers[row];
    auto cell = table.dequeueReusableCell(identifier);
    // All set-up happens when the cell is made. A reused cell still carries its observation view,
    // and the control holds its own selection, so nothing needs refreshing.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->textLabel()->setMinimumScaleFactor(0.5);
        auto& v = *observationViews_[static_cast<size_t>(row)];
        v.setBackgroundColor(ui::Color::clear());
        // Across the row, 5 points in; the control and captions keep to the right edge.
        v.setFrame({5, 0, cell->contentView().bounds().width - 5, kObservationRowHeight});
        if (auto title = std::dynamic_pointer_cast<ui::Label>(v.viewWithTag(1))) title->setFont(cell->textLabel()->font());
        auto& control = *controls_[static_cast<size_t>(row)];
        // Stored as an int, and didSelectImageSegmentedControl reads it back as exactly that type;
        // with another type the cast would fail and the choice would land in the opening field.
        control.setUserData(row);
        control.setDelegate(this);
        cell->contentView().addSubview(observationViews_[static_cast<size_t>(row)]);
    }
    return cell;
}

void CervicalMucusViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section != 1 || !note_) return;
    const int value = indexPath.row + 1;
    // A tap on the checked kind clears it. With 3 stored, tapping row 2 writes 0 and logs nothing,
    // while tapping row 0 writes 1 and logs the event.
    if (note_->cm() == value) {
        note_->setCm(0);
    } else {
        note_->setCm(value);
        logToBoth("add_cervicalmucus");
    }
    // The whole table is reloaded because two rows may change: the one losing the checkmark and
    // the one gaining it.
    table.reloadData();
    table.deselectRow(indexPath, true);
}

void CervicalMucusViewController::didSelectImageSegmentedControl(ImageSegmentedControl& control) {
    if (!note_) return;
    // A control with nothing selected reports -1, which becomes 0 and clears the stored
    // observation; the test for 1 or more then skips the event.
    const int value = control.selectedIndex() + 1;
    // Opening is the fallback for a control that carries no row number.
    int which = 2;
    if (const int* row = std::any_cast<int>(&control.userData())) which = *row;
    if (which == 0) note_->setCoPosition(value);
    else if (which == 1) note_->setCoTexture(value);
    else note_->setCoOpening(value);
    if (value >= 1) logToBoth("add_cervicalobservations");
}

void CervicalMucusViewController::setOvulationToday(ui::Control& sender) {
    auto* sw = dynamic_cast<ui::Switch*>(&sender);
    if (!sw) return;
    if (sw->isOn()) logToBoth("add_ovulated");
    // The answer goes into the flag object and not into the note, so this works without a note as
    // well.
    if (isOvulationToday_) isOvulationToday_->value = sw->isOn();
}
