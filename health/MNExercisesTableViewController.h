#pragma once
// The day's exercise entries over the day-note editor's note; so far its frame and the note.

#include "platform/ui/TableViewController.h"

class MNNote2;

class MNExercisesTableViewController : public ui::TableViewController {
public:
    explicit MNExercisesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }

    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 0; }

private:
    MNNote2* note_ = nullptr; // the day-note editor's note
};
