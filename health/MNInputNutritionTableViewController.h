#pragma once
// Adds a hand entry of calories to the day note, changes one or removes it (0 on an existing
// entry). Presented full screen in its own navigation controller; Done announces the change
// once the dismissal has finished.

#include <memory>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNNote2;

class MNInputNutritionTableViewController : public ui::TableViewController, public ui::TextFieldDelegate {
public:
    explicit MNInputNutritionTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    long nutritionNoteIndex() const { return nutritionNoteIndex_; }
    void setNutritionNoteIndex(long index) { nutritionNoteIndex_ = index; }
    float calories() const { return calories_; }
    void setCalories(float calories) { calories_ = calories; }
    ui::TextField* caloriesTextField() const { return caloriesTextField_.get(); }

    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;

    void done();
    void cancel();

private:
    void updateDoneButton();

    MNNote2* note_ = nullptr;
    long nutritionNoteIndex_ = -1;
    float calories_ = 0;
    std::shared_ptr<ui::TextField> caloriesTextField_;
};
