/*
 * Shows one day's note as a table of lifestyle, fertility and pill rows, edited in place or on
 * pushed screens. The section list is rebuilt on each query from the locale, ttcMode_ and
 * visiblePills_, and rowAt turns an index path into the Row that heights, cells and taps depend
 * on. Weight and temperature share one keypad whose tag tells which value it edits; a pill's
 * switch carries the pill's key in its tag. Edits go into the note_ object in memory, which the
 * day screens receive too, and their notifications reload the Lifestyle section. Without a note,
 * edits are dropped and rows show empty or zero values.
 */
#include "health/MNLifestyleViewController.h"

#include <algorithm>
#include <cmath>

#include "fertility/MNDataHelper.h"
#include "fertility/TTCSettingsTableViewController.h"
#include "health/MNExercisesTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNNutritionTableViewController.h"
#include "health/MNPillsViewController.h"
#include "health/MNSleepTableViewController.h"
#include "health/MNStepsTableViewController.h"
#include "health/MNWaterTableViewController.h"
#include "model/DBInfo.h"
#include "model/Environment.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableScreen.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"
#include "views/TemperatureEntry.h"

using foundation::Localized;

namespace {

// Each title serves both as the name sectionIndex searches for and as the lookup key of the
// translated header, so changing one changes its translation key too.
constexpr const char* kLifestyleSection = "Lifestyle";
constexpr const char* kFertilitySection = "Fertility";
constexpr const char* kPillSection = "Pill";
constexpr double kKeypadAnimation = 0.3;
constexpr double kRowHeight = 44, kTwoLineRowHeight = 54;

// A row with a title on the left and, on the right, a value line and a smaller grey line under
// it (steps with their distance, exercises with the calories burned).
class TwoLineValueCell : public ui::TableViewCell {
public:
    explicit TwoLineValueCell(const std::string& identifier) : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier) {
        valueLabel_ = std::make_shared<ui::Label>();
        valueLabel_->setFont(ui::Font::systemFont(15));
        valueLabel_->setTextAlignment(ui::TextAlignment::Right);
        valueLabel_->setBackgroundColor(ui::Color::clear());
        subValueLabel_ = std::make_shared<ui::Label>();
        subValueLabel_->setFont(ui::Font::systemFont(12));
        subValueLabel_->setTextColor(ui::Color::gray());
        subValueLabel_->setTextAlignment(ui::TextAlignment::Right);
        subValueLabel_->setBackgroundColor(ui::Color::clear());
        contentView().addSubview(valueLabel_);
        contentView().addSubview(subValueLabel_);
        setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }

    ui::Label& valueLabel() { return *valueLabel_; }
    ui::Label& subValueLabel() { return *subValueLabel_; }
    // With values the title keeps only its own width and the values start 10 points right of it.
    void setNarrowTitle(bool on) {
        narrowTitle_ = on;
        // The frames are worked out in layoutSubviews alone, so a changed flag shows only after a
        // new layout pass.
        setNeedsLayout();
    }

    void layoutSubviews() override {
        // The base class places the title first; the code below starts from that frame.
        ui::TableViewCell::layoutSubviews();
        const ui::Rect content = contentView().bounds();
        ui::Label& title = *textLabel();
        ui::Rect titleFrame = title.frame();
        double left = titleFrame.x + titleFrame.width + 10;
        if (narrowTitle_) {
            // The title may shrink to its text but not grow past the frame it was given. With x
            // 16, width 200 and a text 60 wide, the title becomes 60 wide and the values start at
            // 16 + 60 + 10 = 86.
            titleFrame.width = std::min(titleFrame.width, title.sizeThatFits({content.width, content.height}).width);
            title.setFrame(titleFrame);
            left = titleFrame.x + titleFrame.width + 10;
        } else {
            // The title keeps its full frame here, yet the values still start after the measured
            // text, at the same 86 as in the example above.
            left = titleFrame.x + std::min(titleFrame.width, title.sizeThatFits({content.width, content.height}).width) + 10;
        }
        // A title that fills the row leaves no space; the width then becomes 0 instead of
        // negative.
        const double right = content.width - 8, width = std::max(0.0, right - left);
        // The two lines meet one point below the middle. In a row 54 high the value runs from 8 to
        // 28 and the grey line from 28 to 45.
        valueLabel_->setFrame({left, content.height / 2 - 19, width, 20});
        subValueLabel_->setFrame({left, content.height / 2 + 1, width, 17});
    }

private:
    std::shared_ptr<ui::Label> valueLabel_, subValueLabel_;
    bool narrowTitle_ = false;
};

// The accessory is set only when a cell is created, so all rows that share an identifier must pass
// the same disclosure value.
std::shared_ptr<ui::TableViewCell> valueCell(ui::TableView& table, const std::string& identifier, bool disclosure) {
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, identifier);
        cell->setAccessoryType(disclosure ? ui::TableViewCellAccessory::DisclosureIndicator : ui::TableViewCellAccessory::None);
    }
    return cell;
}

std::shared_ptr<TwoLineValueCell> twoLineCell(ui::TableView& table, const std::string& identifier) {
    // A reused cell of another type fails the cast and is replaced by a new one, so callers can
    // use both value labels without a check.
    auto cell = std::dynamic_pointer_cast<TwoLineValueCell>(table.dequeueReusableCell(identifier));
    return cell ? cell : std::make_shared<TwoLineValueCell>(identifier);
}

bool weightInKilograms() { return foundation::UserDefaults::standard().integerForKey(WeightUnitKey) != 0; }

} // namespace

MNLifestyleViewController::MNLifestyleViewController() {
    setTitle(Localized("Lifestyle"));
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold the screen weakly: a notification that arrives after it has gone finds
    // null and does nothing.
    ui::Weak<MNLifestyleViewController> weak(this);
    observers_.push_back(center.addObserver(MNPillDidUpdate, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->reloadPillsSection();
    }));
    observers_.push_back(center.addObserver(MNPillDidRemove, [weak](const foundation::Notification& n) {
        auto* self = weak.get();
        if (!self) return;
        // The list is refreshed before the key is examined, so the deleted pill's row goes even
        // when there is no note or the notification has no usable key.
        self->reloadPillsSection();
        const nlohmann::json& key = n.userInfo["pillIDKey"];
        if (!self->note_ || !key.is_number_integer()) return;
        // The deleted pill is described by its key alone, since the notification is read for
        // nothing else.
        MNPill removed;
        removed.setPrimaryKey(key.get<std::int64_t>());
        self->note_->removePill(removed);
    }));
    // All six notifications lead to the same reload of the whole Lifestyle section; which value
    // changed makes no difference.
    for (const char* name : {MNCalorieCalculatorActivatedNotification, MNExerciseNoteChangedNotification,
                             MNNutritionNoteChangedNotification, MNSleepNoteChangedNotification,
                             MNWaterNoteChangedNotification, MNWaterUnitChangedNotification})
        observers_.push_back(center.addObserver(name, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->lifestyleNoteChanged();
        }));
}

// ---- Sections and rows ------------------------------------------------------------------------

std::vector<MNLifestyleViewController::Section> MNLifestyleViewController::sections() const {
    const bool english = IsEnglishLocale();
    std::vector<Section> all;
    // Weight has to stay the first row of the first section, and Temperature the first row of the
    // second, because editedPath finds them by these fixed positions.
    Section lifestyle{kLifestyleSection, {Row::Weight, Row::Steps, Row::Exercise, Row::Nutrition}};
    if (english) lifestyle.rows.push_back(Row::Water);
    lifestyle.rows.push_back(Row::Sleep);
    all.push_back(std::move(lifestyle));
    // Without the fertility section the pills move from section 2 to section 1, which is why
    // reloads look a section up by title instead of by number.
    if (!ttcMode_) {
        Section fertility{kFertilitySection, {Row::Temperature, Row::Fertility}};
        if (english) fertility.rows.push_back(Row::TryingToConceive);
        all.push_back(std::move(fertility));
    }
    // The pills come first so that a row number is also an index into visiblePills_. Three pills
    // give rows 0 to 2, and the Add/Edit row becomes row 3.
    Section pills{kPillSection, std::vector<Row>(visiblePills_.size(), Row::Pill)};
    pills.rows.push_back(Row::AddEditPills);
    all.push_back(std::move(pills));
    return all;
}

std::optional<int> MNLifestyleViewController::sectionIndex(const std::string& title) const {
    auto all = sections();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].title == title) return static_cast<int>(i);
    // A section that is left out, such as Fertility in ttcMode_, gives no index, and reloadSection
    // then does nothing.
    return std::nullopt;
}

std::optional<MNLifestyleViewController::Row> MNLifestyleViewController::rowAt(ui::IndexPath indexPath) const {
    auto all = sections();
    // The sign is tested separately because a negative number cast to size_t would become a huge
    // index.
    if (indexPath.section < 0 || static_cast<std::size_t>(indexPath.section) >= all.size() || indexPath.row < 0) return std::nullopt;
    const auto& rows = all[static_cast<std::size_t>(indexPath.section)].rows;
    if (static_cast<std::size_t>(indexPath.row) >= rows.size()) return std::nullopt;
    return rows[static_cast<std::size_t>(indexPath.row)];
}

void MNLifestyleViewController::reloadSection(const std::string& title, ui::TableViewRowAnimation animation) {
    // Observers are registered in the constructor, so a notification can arrive before the view
    // and its table exist.
    if (!isViewLoaded() || !tableView_) return;
    if (auto index = sectionIndex(title)) tableView_->reloadSections({*index}, animation);
}

void MNLifestyleViewController::updateUI() {
    // This redraws from visiblePills_ as it stands; a changed pill list has to go through
    // reloadPillsSection.
    if (isViewLoaded() && tableView_) tableView_->reloadData();
}

void MNLifestyleViewController::lifestyleNoteChanged() { reloadSection(kLifestyleSection, ui::TableViewRowAnimation::Automatic); }

// ---- Pills --------------------------------------------------------------------------------------

void MNLifestyleViewController::reloadPillsSection() {
    // The list must be replaced before the reload, because the table asks for its row count again
    // and that count comes from this vector.
    visiblePills_ = MNPill::allVisiblePills();
    reloadSection(kPillSection, ui::TableViewRowAnimation::Automatic);
}

void MNLifestyleViewController::addRemovePill(ui::Switch& sender) {
    if (!note_) return;
    // Takes off the offset that pillCell added, so a switch tagged for key 12 finds pill 12 again.
    // A pill deleted in the meantime is not found, and the switch then changes nothing.
    std::optional<MNPill> pill = MNPill::pillWithId(sender.tag() - kPillTagOffset);
    if (!pill) return;
    if (sender.isOn()) note_->addPill(*pill);
    else note_->removePill(*pill);
}

// ---- Screens ----------------------------------------------------------------------------------

namespace {

// Screen must be constructible from a table style and have setNote. The note is handed over before
// the push, so the screen has it by the time it appears.
template <class Screen>
void pushDayScreen(ui::NavigationController* nav, MNNote2* note) {
    if (!nav) return;
    auto screen = std::make_shared<Screen>(ui::TableViewStyle::Grouped);
    screen->setNote(note);
    nav->pushViewController(screen, true);
}

} // namespace

void MNLifestyleViewController::loadStepsVC() { pushDayScreen<MNStepsTableViewController>(navController(), note_); }
// Built by hand rather than with pushDayScreen because this screen needs the save handler as well
// as the note. The sleep screen below is opened in the same way.
void MNLifestyleViewController::loadExercisesVC() {
    auto* nav = navController();
    if (!nav) return;
    auto screen = std::make_shared<MNExercisesTableViewController>(ui::TableViewStyle::Grouped);
    screen->setNote(note_);
    screen->setSaveNoteHandler(saveNoteHandler_);
    nav->pushViewController(screen, true);
}
void MNLifestyleViewController::loadNutritionVC() { pushDayScreen<MNNutritionTableViewController>(navController(), note_); }
void MNLifestyleViewController::loadWaterVC() { pushDayScreen<MNWaterTableViewController>(navController(), note_); }
void MNLifestyleViewController::loadSleepVC() {
    auto* nav = navController();
    if (!nav) return;
    auto screen = std::make_shared<MNSleepTableViewController>(ui::TableViewStyle::Grouped);
    screen->setNote(note_);
    screen->setSaveNoteHandler(saveNoteHandler_);
    nav->pushViewController(screen, true);
}

void MNLifestyleViewController::loadFertilityVC() {
    auto* nav = navController();
    if (!nav) return;
    auto screen = std::make_shared<CervicalMucusViewController>();
    screen->setNote(note_);
    screen->setIsOvulationToday(isOvulationToday_);
    // The day comes from the note itself; with no note the screen gets an empty date.
    screen->setTodayDate(note_ ? note_->date() : foundation::OptionalDate());
    // As delegate this screen hears when the other one finishes, and redraws its rows then.
    screen->setDelegate(this);
    nav->pushViewController(screen, true);
}

void MNLifestyleViewController::loadTTCSettingsVC() {
    auto* nav = navController();
    if (!nav) return;
    // Signing in is offered from the settings, not from inside a day's note.
    auto screen = std::make_shared<TTCSettingsTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDisableSigninOption(true);
    nav->pushViewController(screen, true);
}

void MNLifestyleViewController::loadPillsVC() {
    if (auto* nav = navController()) nav->pushViewController(std::make_shared<MNPillsViewController>("MNPillsViewController"), true);
}

// The fertility screen was given the same note object, so there is no result to copy back: reading
// the note again is enough.
void MNLifestyleViewController::cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) { updateUI(); }

// ---- Keypad -------------------------------------------------------------------------------------

void MNLifestyleViewController::loadWeightPicker() {
    // The keypad opens with the same text the row shows, in the unit the user has chosen. Without
    // a note it starts from the text for 0.
    loadNumericKeyboardViewWithStringValue(WeightValueString(note_ ? note_->weightInCurrentUnitSetting() : 0), kWeightTag);
}

void MNLifestyleViewController::loadTemperaturePicker() {
    loadNumericKeyboardViewWithStringValue(TemperatureDisplayString(note_ ? note_->temperature() : 0), kTemperatureTag);
}

void MNLifestyleViewController::loadNumericKeyboardViewWithStringValue(const std::string& value, long tag) {
    // The new keypad takes the place of one still held from before.
    keypad_ = std::make_shared<MNNumericKeyboardView>(value, this);
    // The tag has to be set before the keypad is shown, as numericKeyboardViewWillShow uses it to
    // find the edited row.
    keypad_->setTag(tag);
    keypad_->showInView(*view(), static_cast<float>(viewBottomInset_));
}

// Fixed positions that must match sections(). Temperature in section 1 is valid because its row
// exists only when the fertility section does.
ui::IndexPath MNLifestyleViewController::editedPath(long tag) const { return {tag == kWeightTag ? 0 : 1, 0}; }

void MNLifestyleViewController::updateWeightWithValue(float value) {
    if (!note_) return;
    // The note holds pounds, so an entry in kilograms is converted first: 70 becomes about 154.
    // Zero is stored as it is.
    if (value > 0 && foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1) value = KilogramsToPounds(value);
    note_->setWeight(value);
}

void MNLifestyleViewController::updateTemperatureWithValue(float value) {
    // The keypad works in the displayed unit, so the number is turned back into the note's own
    // scale before it is stored.
    if (note_) note_->setTemperature(TemperatureFromDisplayValue(value));
}

void MNLifestyleViewController::numericKeyboardViewWillShow(MNNumericKeyboardView& panel) {
    const ui::IndexPath edited = editedPath(panel.tag());
    ui::Weak<MNLifestyleViewController> weak(this);
    ui::Animation::animate(kKeypadAnimation, [weak] {
        auto* self = weak.get();
        if (!self) return;
        ui::Rect frame = self->view()->bounds();
        // Shortens the table by the keypad and the bottom inset, the same inset showInView was
        // given, so the rows end where the keypad begins. In a very low view the height stops at
        // 0.
        frame.height = std::max(0.0, frame.height - (MNNumericKeyboardView::kHeight + self->viewBottomInset_));
        self->tableView_->setFrame(frame);
    });
    // Bottom places the edited row at the lower edge of the shortened table, directly above the
    // keypad.
    tableView_->scrollToRow(edited, ui::TableViewScrollPosition::Bottom, true);
}

void MNLifestyleViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    // The cell is null when the row is scrolled out of sight; the value is still stored below.
    if (auto cell = tableView_->cellForRow(editedPath(panel.tag()))) {
        // Shows the keypad's own text instead of one formatted from the number, so the row follows
        // the typing as it stands.
        cell->detailTextLabel()->setText(panel.stringValue());
        cell->setNeedsLayout();
    }
    const float value = panel.value();
    // The note follows each update, so values reported before the keypad is closed without Done
    // stay in it.
    if (panel.tag() == kWeightTag) updateWeightWithValue(value);
    else updateTemperatureWithValue(value);
}

void MNLifestyleViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    // The final value is stored once more, so Done does not depend on an update having come before
    // it.
    const float value = panel.value();
    const bool weight = panel.tag() == kWeightTag;
    if (weight) updateWeightWithValue(value);
    else updateTemperatureWithValue(value);
    const char* event = weight ? "add_weight" : "add_temp";
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
    // Undoes the lock that didSelectRow set when it opened the keypad.
    tableView_->setUserInteractionEnabled(true);
    // Redraws the row from the note, which replaces the typed text with the usual format of the
    // stored value.
    tableView_->reloadSections({editedPath(panel.tag()).section}, ui::TableViewRowAnimation::Fade);
}

void MNLifestyleViewController::numericKeyboardViewWillHide(MNNumericKeyboardView&) {
    // A keypad closed without Done must not leave the table deaf.
    tableView_->setUserInteractionEnabled(true);
    ui::Weak<MNLifestyleViewController> weak(this);
    ui::Animation::animate(kKeypadAnimation, [weak] {
        // Gives the table back the full height that was taken from it when the keypad appeared.
        if (auto* self = weak.get()) self->tableView_->setFrame(self->view()->bounds());
    });
    keypad_.reset();
}

// ---- View -------------------------------------------------------------------------------------

void MNLifestyleViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void MNLifestyleViewController::viewDidLoad() {
    ui::EdgeInsets inset = tableView_->contentInset();
    // A negative inset moves the content up by 20 points and so narrows the space above the first
    // header.
    inset.top = -20;
    tableView_->setContentInset(inset);
}

// Day screens change the note while they cover this one, so the rows are read again on each
// return.
void MNLifestyleViewController::viewWillAppear(bool) { updateUI(); }

// Taken at each layout because the safe area can change, for instance on rotation. The keypad and
// the table's shortened height both use the stored value.
void MNLifestyleViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

int MNLifestyleViewController::numberOfSections(ui::TableView&) { return static_cast<int>(sections().size()); }

int MNLifestyleViewController::numberOfRows(ui::TableView&, int section) {
    auto all = sections();
    return section >= 0 && static_cast<std::size_t>(section) < all.size()
               ? static_cast<int>(all[static_cast<std::size_t>(section)].rows.size())
               : 0;
}

std::optional<std::string> MNLifestyleViewController::titleForHeader(ui::TableView&, int section) {
    auto all = sections();
    if (section < 0 || static_cast<std::size_t>(section) >= all.size()) return std::nullopt;
    // The title is translated only here; inside the class it stays the plain key.
    return Localized(all[static_cast<std::size_t>(section)].title);
}

std::optional<double> MNLifestyleViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    const auto row = rowAt(indexPath);
    // An invalid path gives an empty optional, which equals no Row and so falls through to the
    // normal height. The taller row applies under the same condition that makes cellForRow show
    // the two value lines.
    if (row == Row::Steps && note_ && !note_->steps().empty()) return kTwoLineRowHeight;
    if (row == Row::Exercise && note_ && !note_->exercises().empty()) return kTwoLineRowHeight;
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MNLifestyleViewController::pillCell(ui::TableView& table, std::size_t index) {
    auto cell = table.dequeueReusableCell("PillID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PillID");
        // The switch is the control, so a tap on the row itself shows no highlight.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto sw = std::make_shared<ui::Switch>();
        // Attached only when the cell is created: a reused cell brings its switch along with the
        // target already in place.
        sw->addTarget(this, &MNLifestyleViewController::addRemovePill, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(sw);
    }
    // The index lies within the list because rowAt returned Pill for this row, and sections()
    // makes exactly one such row per visible pill.
    const MNPill& pill = visiblePills_.at(index);
    cell->textLabel()->setText(pill.name());
    if (auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get())) {
        // A reused cell may have shown another pill, so the tag is set again each time; otherwise
        // the switch would change the wrong one.
        sw->setTag(pill.primaryKey() + kPillTagOffset);
        sw->setOn(note_ && note_->hasPill(pill));
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> MNLifestyleViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    const std::optional<Row> row = rowAt(indexPath);
    // The table still gets a cell for a path that matches no row, here an empty one.
    if (!row) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    const MNNote2* note = note_;
    switch (*row) {
    case Row::Weight: {
        auto cell = valueCell(table, "WeightCellID", false);
        cell->textLabel()->setText(FormatText("%@ (%@)", {Localized("Weight"), std::string(weightInKilograms() ? "kg" : "lbs")}));
        cell->detailTextLabel()->setText(WeightValueString(note ? note->weightInCurrentUnitSetting() : 0));
        return cell;
    }
    case Row::Steps: {
        auto cell = twoLineCell(table, "StepCellID");
        cell->textLabel()->setText(Localized("Steps"));
        const bool any = note && !note->steps().empty();
        // The labels are hidden and also emptied, since a reused cell may still hold the values of
        // an earlier note.
        cell->valueLabel().setHidden(!any);
        cell->subValueLabel().setHidden(!any);
        cell->valueLabel().setText(any ? StepsText(note->totalSteps()) : "");
        cell->subValueLabel().setText(any ? DistanceText(note->totalDistance()) : "");
        // The value lines start where the title text ends, so new texts need a new layout.
        cell->setNeedsLayout();
        return cell;
    }
    case Row::Exercise: {
        auto cell = twoLineCell(table, "ExerciseCellID");
        cell->textLabel()->setText(Localized("Exercise"));
        const bool any = note && !note->exercises().empty();
        cell->valueLabel().setHidden(!any);
        cell->subValueLabel().setHidden(!any);
        cell->valueLabel().setText(any ? MNDataHelper::exercisesRowDescriptionForExercises(note->exercises()) : "");
        cell->subValueLabel().setText(any ? CaloriesBurnedText(note->totalCaloriesBurned()) : "");
        // This also asks for the layout, so no separate call is needed as in the steps row.
        cell->setNarrowTitle(any);
        return cell;
    }
    case Row::Nutrition: {
        // Nutrition, water and sleep draw from the same pool of cells, so each has to set both
        // texts, even when its value is empty.
        auto cell = valueCell(table, "LifestyleID", true);
        cell->textLabel()->setText(Localized("Nutrition"));
        // The test is for entries, not for the total: a note with entries that add up to 0 still
        // shows a text.
        cell->detailTextLabel()->setText(note && !note->nutritions().empty() ? CaloriesText(note->totalCaloriesConsumed()) : "");
        return cell;
    }
    case Row::Water: {
        auto cell = valueCell(table, "LifestyleID", true);
        cell->textLabel()->setText(Localized("Water"));
        std::string value;
        if (note && !note->waters().empty()) {
            // Read once, so the amount and the unit name beside it belong to the same setting.
            const std::uint64_t unit = DBInfo::waterIntakeUnit();
            value = FormatText("%d %@", {WaterAmountInUnit(note->waterAmount(), unit), WaterUnitName(static_cast<int>(unit))});
        }
        cell->detailTextLabel()->setText(value);
        return cell;
    }
    case Row::Sleep: {
        auto cell = valueCell(table, "LifestyleID", true);
        cell->textLabel()->setText(Localized("Sleep"));
        cell->detailTextLabel()->setText(note && !note->sleeps().empty() ? SleepDurationText(note->totalSleepDuration()) : "");
        return cell;
    }
    case Row::Temperature: {
        auto cell = valueCell(table, "BBTCellID", false);
        // For this setting 0 means Celsius and anything else Fahrenheit.
        const bool fahrenheit = foundation::UserDefaults::standard().integerForKey(TempUnitKey) != 0;
        cell->textLabel()->setText(FormatText("%@ (°%@)", {Localized("Temperature"), std::string(fahrenheit ? "F" : "C")}));
        cell->detailTextLabel()->setText(TemperatureDisplayString(note ? note->temperature() : 0));
        return cell;
    }
    case Row::Fertility: {
        auto cell = valueCell(table, "cervixMucusID", true);
        cell->textLabel()->setText(Localized("Fertility"));
        cell->detailTextLabel()->setText(
            note ? MNDataHelper::fertilityRowDescriptionForNote(*note, isOvulationToday_ && isOvulationToday_->value) : "");
        return cell;
    }
    case Row::TryingToConceive: {
        auto cell = valueCell(table, "LifestyleFertilityID", true);
        cell->textLabel()->setText(Localized("Trying to Conceive"));
        cell->detailTextLabel()->setText("");
        return cell;
    }
    case Row::Pill:
        // The row number serves as the pill index because the pills are the first rows of their
        // section.
        return pillCell(table, static_cast<std::size_t>(indexPath.row));
    case Row::AddEditPills: {
        auto cell = table.dequeueReusableCell("AddEditPillsID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AddEditPillsID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setText(Localized("Add/Edit Pills"));
        return cell;
    }
    }
    // Each Row that sections() hands out returns from its own case above, so a new kind of row
    // needs a case there too.
    return nullptr;
}

void MNLifestyleViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    const std::optional<Row> row = rowAt(indexPath);
    if (row) {
        switch (*row) {
        case Row::Weight:
            // Locks the table before the keypad opens, so a second tap cannot open another one.
            // Both Done and the keypad's closing unlock it.
            table.setUserInteractionEnabled(false);
            loadWeightPicker();
            break;
        case Row::Temperature:
            table.setUserInteractionEnabled(false);
            loadTemperaturePicker();
            break;
        case Row::Steps: loadStepsVC(); break;
        case Row::Exercise: loadExercisesVC(); break;
        case Row::Nutrition: loadNutritionVC(); break;
        case Row::Water: loadWaterVC(); break;
        case Row::Sleep: loadSleepVC(); break;
        case Row::Fertility: loadFertilityVC(); break;
        case Row::TryingToConceive: loadTTCSettingsVC(); break;
        case Row::AddEditPills: loadPillsVC(); break;
        case Row::Pill: break; // the switch acts
        }
    }
    // Runs for every tap, so the row does not stay highlighted behind the keypad or after the
    // return from a pushed screen.
    table.deselectRow(indexPath, true);
}
