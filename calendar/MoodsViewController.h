#pragma once
// The Moods tab of the day-note editor. So far its frame: a plain screen that takes the note;
// the moods issue builds the list.

#include "calendar/DayNoteTab.h"
#include "platform/ui/ViewController.h"

class MoodsViewController : public ui::ViewController, public DayNoteTab {
public:
    void updateUI() override {}
};
