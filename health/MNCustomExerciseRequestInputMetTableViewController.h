/*
 * Declares a two-row form and the delegate interface that carries its result back. The host sets
 * the starting values and the delegate, then shows the screen. The two inputs are created in
 * viewDidLoad, so their getters return null before that.
 */
#pragma once
// The MET value of a requested exercise and a note on where it comes from. Reports once, as it
// disappears, and only when the MET field holds text.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class MNCustomExerciseRequestInputMetTableViewController;

class MNCustomExerciseRequestInputMetTableViewControllerDelegate : public virtual ui::Object {
public:
    // Pure virtual, so each host must handle the result. The note arrives as an empty string when
    // nothing was written, never as a missing value.
    virtual void customExerciseRequestInputMetTableViewControllerDidSetMET(
        MNCustomExerciseRequestInputMetTableViewController& screen, double met, const std::string& note) = 0;
};

class MNCustomExerciseRequestInputMetTableViewController : public ui::TableViewController {
public:
    explicit MNCustomExerciseRequestInputMetTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    double met() const { return met_; }
    // Takes effect only before the view loads; a later call does not change the text in the field.
    void setMet(double met) { met_ = met; }
    const std::optional<std::string>& metNote() const { return metNote_; }
    void setMetNote(std::optional<std::string> note) { metNote_ = std::move(note); }
    void setDelegate(ui::Weak<MNCustomExerciseRequestInputMetTableViewControllerDelegate> d) { delegate_ = d; }
    ui::TextField* metTextField() const { return metTextField_.get(); }
    ui::TextView* noteTextView() const { return noteTextView_.get(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override { return indexPath.row == 0 ? 44 : 180; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Row 0 only carries the text field. Refusing the highlight also keeps the table from
    // selecting it.
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override { return indexPath.row != 0; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    // 0 means that no value is given, and the field then starts empty.
    double met_ = 0;
    std::optional<std::string> metNote_;
    ui::Weak<MNCustomExerciseRequestInputMetTableViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> metTextField_;
    std::shared_ptr<ui::TextView> noteTextView_;
};
