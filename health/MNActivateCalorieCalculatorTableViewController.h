#pragma once
// Records the body weight of the note's day so that the calorie calculator has a weight. Each
// keypad change sets the weight in memory; Done writes the note through the save it is handed
// and announces the activation.

#include <functional>
#include <memory>

#include "platform/ui/TableViewController.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNTextHeaderView.h"

class MNNote2;

class MNActivateCalorieCalculatorTableViewController : public ui::TableViewController, public MNNumericKeyboardViewDelegate {
public:
    explicit MNActivateCalorieCalculatorTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    // The day-note editor's merge save; the note's own save when none is given.
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    MNNumericKeyboardView* keypad() const { return keypad_.get(); }
    bool keyboardShown() const { return keyboardShown_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void loadWeightPicker();
    // Typed in the unit setting, stored in pounds; 0 removes the weight.
    void updateWeightWithValue(float value);
    void numericKeyboardViewWillShow(MNNumericKeyboardView&) override { keyboardShown_ = true; }
    void numericKeyboardViewWillHide(MNNumericKeyboardView&) override { keyboardShown_ = false; }
    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;

private:
    MNNote2* note_ = nullptr;
    std::function<bool()> saveNoteHandler_;
    std::shared_ptr<MNTextHeaderView> headerView_;
    std::shared_ptr<MNNumericKeyboardView> keypad_;
    std::string typedText_; // the keypad's text while it is open
    bool showTyped_ = false;
    double viewBottomInset_ = 0;
    bool keyboardShown_ = false;
};
