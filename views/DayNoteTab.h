#pragma once
// What the day-note editor asks of each of its tabs: the note it edits (owned by the editor,
// which outlives its tabs), the navigation controller to open screens on, and a redraw.

#include <memory>

#include "platform/ui/NavigationController.h"

class MNNote2;

// The day's "Ovulated Today" flag, shared by the editor and the tabs that switch it; the editor
// turns it into a recorded ovulation when it saves.
struct OvulatedTodayFlag {
    bool value = false;
};

class DayNoteTab {
public:
    virtual ~DayNoteTab() = default;

    MNNote2* note() const { return note_; }
    virtual void setNote(MNNote2* note) { note_ = note; }
    ui::NavigationController* navController() const { return navController_.get(); }
    void setNavController(ui::NavigationController* nav) { navController_ = nav; }
    // Shows the note afresh.
    virtual void updateUI() = 0;

protected:
    MNNote2* note_ = nullptr;
    ui::Weak<ui::NavigationController> navController_;
};
