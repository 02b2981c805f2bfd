#pragma once
// The Symptoms tab of the day-note editor. So far its frame: a plain screen that takes the note
// and the spotting flag; the symptoms issue builds the list.

#include "calendar/DayNoteTab.h"
#include "platform/ui/ViewController.h"

class SymptomsViewController : public ui::ViewController, public DayNoteTab {
public:
    bool isSpotting() const { return isSpotting_; }
    void setIsSpotting(bool spotting) { isSpotting_ = spotting; }
    void updateUI() override {}

private:
    bool isSpotting_ = false;
};
