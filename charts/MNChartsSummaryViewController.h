#pragma once
#include <optional>

#include "model/MNNote2.h"
#include "platform/ui/ViewController.h"

// The charts summary of a day's note. So far its frame: the title, "Home" that closes it, and
// the settings its openers give; the charts issue builds the rows.
class MNChartsSummaryViewController : public ui::ViewController {
public:
    const std::optional<MNNote2>& note() const { return note_; }
    void setNote(std::optional<MNNote2> note) { note_ = std::move(note); }
    // The period-log row cannot be chosen (the log has a tab of its own).
    bool disableLogButtonSelection() const { return disableLogButtonSelection_; }
    void setDisableLogButtonSelection(bool on) { disableLogButtonSelection_ = on; }

    void viewDidLoad() override;
    void home();

private:
    std::optional<MNNote2> note_;
    bool disableLogButtonSelection_ = false;
};
