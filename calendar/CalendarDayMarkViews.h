#pragma once
// The small views that the month grid puts into its day cells: period and projection bars,
// possible-period-day dashes, day numbers, the fertile dot, ovulation pictures, intimacy, flow,
// spotting, the note dot and the icon of the item chosen in the day summary. The legend screen
// draws its samples with the same pieces.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "calendar/CalendarView.h"
#include "fertility/MNDataHelper.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "platform/ui/Label.h"

// The item chosen in the day summary; its icon then shows on every day that holds it.
struct CalendarMarkSelection {
    std::optional<Symptom> symptom;
    std::optional<Mood> mood;
    std::optional<MNPill> pill;
};

namespace CalendarMarks {

// Colours of the marks.
ui::Color periodColor();      // recorded period, possible period day, medium flow
ui::Color lightFlowColor();
ui::Color heavyFlowColor();
ui::Color projectedColor();
ui::Color fertileColor();
ui::Color numberGreyColor();
ui::Color noteDotColor();

// The day-number label at the frame's x, y and height, as wide as its text plus 6.
std::shared_ptr<ui::Label> cdLegendLabel(const ui::Rect& frame, int number, bool isPeriodDay);
// Plain marks, as a day cell and the legend show them.
std::shared_ptr<ui::View> bar(const ui::Rect& frame, const ui::Color& color, const std::string& accessibilityLabel);
std::shared_ptr<ui::View> fertileDot(const ui::Rect& frame);
std::shared_ptr<ui::View> noteDot(const ui::Rect& frame);
// A picture by name, or null when the name may not name one (see isSafePictureName) or there is
// no such picture.
std::shared_ptr<ui::View> picture(const std::string& name, const ui::Rect& frame, ui::ContentMode mode);
// Catalogue picture names come from restored backups and partner copies, and the picture loader
// joins them onto the resource folder: a name with a folder separator, or one starting with ".",
// names no picture.
bool isSafePictureName(const std::string& name);

// One view per day 1 .. DaysInMonth, keyed "month/day/year" without leading zeros. Reads the
// month's notes with one query and the month's recorded ovulations with another.
CalendarLegendViews legendViewsForMonth(int month, int year, int cellWidth, int cellHeight,
                                        const LegendsDictionary& legends, const CalendarMarkSelection& selection);

} // namespace CalendarMarks
