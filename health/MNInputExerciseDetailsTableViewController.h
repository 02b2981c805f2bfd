/*
 * Keeps what the caller hands in, the state of the weight prompt and the controls built in
 * viewDidLoad. The setters store values without touching the controls, so the exercise, note,
 * index, mode and figures belong before the view loads. The control getters return null until
 * then. What the user typed is found in the text fields.
 */
#pragma once
// Minutes and calories of one exercise entry, the calories calculated from the body weight
// (Auto) or typed (Manual). Presented in its own navigation controller; Done adds, changes or
// (0 minutes on an entry of the day) removes the entry in memory and announces the change once
// the dismissal has finished.

#include <cstdint>
#include <functional>
#include <memory>

#include "model/MNExercise.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNNote2;

class MNInputExerciseDetailsTableViewController : public ui::TableViewController, public ui::TextFieldDelegate {
public:
    explicit MNInputExerciseDetailsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const MNExercise& exercise() const { return exercise_; }
    void setExercise(MNExercise exercise) { exercise_ = std::move(exercise); }
    float minutes() const { return minutes_; }
    void setMinutes(float minutes) { minutes_ = minutes; }
    float calories() const { return calories_; }
    void setCalories(float calories) { calories_ = calories; }
    std::int64_t exerciseNoteIndex() const { return exerciseNoteIndex_; }
    void setExerciseNoteIndex(std::int64_t index) { exerciseNoteIndex_ = index; }
    MNNote2* note() const { return note_; }
    // Not owned: the note must stay alive until the screen is gone, as done writes into it. With
    // null, Done closes the screen and changes no entry.
    void setNote(MNNote2* note) { note_ = note; }
    std::uint64_t calculationMode() const { return calculationMode_; }
    void setCalculationMode(std::uint64_t mode) { calculationMode_ = mode; }
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    float latestWeight() const { return latestWeight_; }
    bool shouldPromptForWeight() const { return shouldPromptForWeight_; }
    bool hasPromptedForWeight() const { return hasPromptedForWeight_; }
    ui::TextField* minutesTextField() const { return minutesTextField_.get(); }
    ui::TextField* caloriesTextField() const { return caloriesTextField_.get(); }
    ui::Label* infoLabel() const { return infoLabel_.get(); }
    ui::SegmentedControl* calculationModeSwitch() const { return calculationModeSwitch_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::optional<std::string> titleForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override { return false; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

    void updateCaloriesBurned();
    void calculationModeChanged(ui::SegmentedControl& sender);
    void loadActivateCalorieCalculatorVC();
    void done();
    void cancel();

private:
    void updateDoneButton();
    void layoutFooter();

    MNExercise exercise_;
    // The starting value for the field; typing does not update it.
    float minutes_ = 0;
    // Follows the calculation in Auto, but not what is typed in Manual.
    float calories_ = 0;
    // Position in the note's exercises; -1 means a new entry.
    std::int64_t exerciseNoteIndex_ = -1;
    MNNote2* note_ = nullptr;
    // 0 is Auto, 1 is Manual, the same numbers as the segments of calculationModeSwitch_.
    std::uint64_t calculationMode_ = 0;
    std::function<bool()> saveNoteHandler_;
    float latestWeight_ = 0;
    // Set on each appearance when no weight above 0 is found, so it drops once one is entered.
    bool shouldPromptForWeight_ = false;
    // Not reset, so one screen prompts at most once.
    bool hasPromptedForWeight_ = false;
    // Shared with the table cells, which show them as accessory views.
    std::shared_ptr<ui::TextField> minutesTextField_, caloriesTextField_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::SegmentedControl> calculationModeSwitch_;
};
