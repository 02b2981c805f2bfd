/*
 * Builds the transparent overlay that the month grid lays over each day cell. legendViewsForMonth
 * loads the month's notes and recorded ovulations once, then walks the days and combines them with
 * that day's legend flags and the two hiding settings. The small factory functions make the single
 * pieces and leave placement to their caller. Within a day the order matters: the period bar comes
 * first because a flow entry may recolour it later, and pieces added later lie over earlier ones.
 */
#include "calendar/CalendarDayMarkViews.h"

#include <cmath>
#include <set>

#include "calendar/MNPossiblePeriodDayView.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace CalendarMarks {

ui::Color periodColor() { return ui::Color::rgb(249, 129, 151); }
ui::Color lightFlowColor() { return ui::Color::rgb(252, 203, 209); }
ui::Color heavyFlowColor() { return ui::Color::rgb(213, 2, 36); }
ui::Color projectedColor() { return ui::Color::rgb(158, 155, 155); }
ui::Color fertileColor() { return ui::Color::rgb(132, 170, 65); }
ui::Color numberGreyColor() { return ui::Color::rgb(169, 168, 168); }
ui::Color noteDotColor() { return ui::Color::white(0.79); }

namespace {

// Matched without regard to case, and only against entries that are not custom, so a user's own
// symptom of this name does not change the bar.
constexpr const char* kFlowSymptomName = "Flow Notes";

bool equalsIgnoringASCIICase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so bytes above 127 must
        // become unsigned first.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

double roundHalfAway(double v) { return std::round(v); }

} // namespace

std::shared_ptr<ui::Label> cdLegendLabel(const ui::Rect& frame, int number, bool isPeriodDay) {
    const std::string text = std::to_string(number);
    const ui::Font font = ui::Font::systemFont(11.5);
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(font);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(isPeriodDay ? ui::Color::black() : numberGreyColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    // The given width only limits the measurement. The label then shrinks to its text, and
    // legendViewsForMonth starts the period bar at the label's right edge.
    const gfx::Size size = TextSizeForLabel(text, font, 1, frame.width);
    label->setFrame({frame.x, frame.y, size.width + 6, frame.height});
    return label;
}

std::shared_ptr<ui::View> bar(const ui::Rect& frame, const ui::Color& color, const std::string& accessibilityLabel) {
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(color);
    view->setAccessibilityLabel(accessibilityLabel);
    view->setUserInteractionEnabled(false);
    return view;
}

std::shared_ptr<ui::View> fertileDot(const ui::Rect& frame) {
    auto dot = bar(frame, fertileColor(), "fertile");
    // Half the width gives a circle only for a square frame, such as the 8.5 by 8.5 one used in a
    // day cell.
    dot->setCornerRadius(frame.width / 2);
    return dot;
}

std::shared_ptr<ui::View> noteDot(const ui::Rect& frame) {
    auto dot = bar(frame, noteDotColor(), "note");
    // The radius is fixed, so the dot is round only in a frame of 6 by 6.
    dot->setCornerRadius(3);
    dot->setClipsToBounds(true);
    return dot;
}

bool isSafePictureName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

std::shared_ptr<ui::View> picture(const std::string& name, const ui::Rect& frame, ui::ContentMode mode) {
    // The name is checked before the loader sees it. Callers must handle null, as addPicture does
    // by adding nothing.
    if (!isSafePictureName(name)) return nullptr;
    gfx::ImageRef image = gfx::Image::named(name);
    if (!image) return nullptr;
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(image);
    view->setContentMode(mode);
    view->setUserInteractionEnabled(false);
    return view;
}

namespace {

void addPicture(ui::View& to, const std::string& name, const ui::Rect& frame, ui::ContentMode mode) {
    if (auto view = picture(name, frame, mode)) to.addSubview(view);
}

} // namespace

CalendarLegendViews legendViewsForMonth(int month, int year, int cellWidth, int cellHeight,
                                        const LegendsDictionary& legends, const CalendarMarkSelection& selection) {
    auto& defaults = foundation::UserDefaults::standard();
    const bool numbering = defaults.boolForKey(enableCDNumberKey);
    const double cellW = cellWidth, cellH = cellHeight;

    // One read of the month's notes and one of its recorded ovulations, instead of a query per day.
    std::map<int, MNNote2> notes;
    // The map is keyed by day of month: 20180405 % 100 gives 5. If two notes fall on one day,
    // emplace keeps the first.
    if (auto monthNotes = MNNote2::noteOnMonth(month, year))
        for (auto& note : *monthNotes) notes.emplace(static_cast<int>(note.yyyymmdd() % 100), std::move(note));
    // For April 2018 the keys run from 20180401 to 20180432. The upper one lies past every real
    // day of the month and below 20180501, so a month of any length is covered without reaching
    // the next.
    const DayKey firstKey = static_cast<DayKey>(year) * 10000 + month * 100 + 1;
    std::set<int> ovulationDays;
    for (const Period& p : Period::ovulationPeriodsFromYYYYMMDD(firstKey, firstKey + 31))
        ovulationDays.insert(static_cast<int>(p.yyyymmdd() % 100));

    CalendarLegendViews views;
    const int days = DaysInMonth(month, year);
    for (int day = 1; day <= days; ++day) {
        auto view = std::make_shared<ui::View>(ui::Rect{0, 0, cellW, cellH});
        view->setBackgroundColor(ui::Color::clear());
        view->setUserInteractionEnabled(false);
        // Both settings hide when true: the first drops the fertile dot and ovulation pictures,
        // the second the heart.
        const bool hideFertility = defaults.boolForKey(FertilityModeKey);
        const bool hideIntimacy = defaults.boolForKey(IntimacyModeKey);

        std::int64_t flags = 0;
        // A day without a legend entry keeps flags of 0, so it gets no bar or number here but can
        // still show marks from its note.
        if (auto it = legends.find(MNDataHelper::legendKey(month, day, year)); it != legends.end()) flags = it->second;

        // Period bar, with the period-day number before it.
        std::shared_ptr<ui::View> periodBar;
        // Points to the same object as periodBar, which owns it, so that the dashes can be reached
        // through their own type. It stays null for a solid bar.
        MNPossiblePeriodDayView* possibleBar = nullptr;
        if (flags & CalendarLegendPeriodDay) {
            const int n = static_cast<int>(flags & 0xFF);
            bool isPeriodDay = true;
            if (flags & CalendarLegendPossiblePeriodDay) {
                auto dashes = std::make_shared<MNPossiblePeriodDayView>();
                dashes->setColor(periodColor());
                possibleBar = dashes.get();
                periodBar = dashes;
                isPeriodDay = false;
            } else {
                const bool projected = (flags & CalendarLegendProjected) != 0;
                // The frame is left empty because the bar's start depends on the number label,
                // which is made below.
                periodBar = bar({}, projected ? projectedColor() : periodColor(), projected ? "projected period" : "period");
            }
            double left = 0;
            // Recorded and projected period days show their number even with numbering switched
            // off, while a possible day needs the setting. Zero means there is no number to show.
            if (n != 0 && (numbering || isPeriodDay)) {
                auto label = cdLegendLabel({1, 1, cellW, 16}, n, isPeriodDay);
                view->addSubview(label);
                left = label->frame().maxX();
            }
            // The bar takes what the number leaves. With a cell 45 wide and a number ending at 13,
            // it starts at 13 and is 32 wide; without a number it spans the cell.
            periodBar->setFrame({left, 8.5, cellW - left, 3.5});
            if (possibleBar) possibleBar->setRemovedInitialSpacing(left != 0);
            view->addSubview(periodBar);
        } else if (numbering && (flags & CalendarLegendCycleDay) && (flags & CalendarLegendNumberMask) != 0) {
            // Reached only when the day has no period flag, so a cell never gets both a period
            // number and a cycle number.
            view->addSubview(cdLegendLabel({1, 1, cellW, 16}, static_cast<int>(flags & CalendarLegendNumberMask), false));
        }

        // Fertility and ovulation.
        const ui::Rect ovulationFrame{cellW - 17, 3, 15, 15};
        if (!hideFertility) {
            if (flags & CalendarLegendFertile) view->addSubview(fertileDot({cellW - 12.5, 4, 8.5, 8.5}));
            if (flags & CalendarLegendOvulationEstimated) addPicture(*view, "page1_icon.png", ovulationFrame, ui::ContentMode::AspectFit);
            if (flags & CalendarLegendOvulationRecorded) addPicture(*view, "manovulation.png", ovulationFrame, ui::ContentMode::AspectFit);
            if (flags & CalendarLegendOvulationTTC) addPicture(*view, "ttcovulation.png", ovulationFrame, ui::ContentMode::AspectFit);
        }

        const foundation::OptionalDate date = DateFromMonthDayYear(month, day, year);
        const auto noteIt = notes.find(day);
        // Points into the map, which must therefore not change while the loop runs.
        const MNNote2* note = noteIt == notes.end() ? nullptr : &noteIt->second;
        // The period end is looked up only for days that have a note.
        const bool periodEnd = note && Period::containsPeriodEndDate(note->date());
        const bool hasOvulation = ovulationDays.count(day) > 0;
        if (!hideFertility && hasOvulation) addPicture(*view, "manovulation.png", ovulationFrame, ui::ContentMode::AspectFit);

        if (note && !hideIntimacy && note->intimate())
            addPicture(*view, "heart.png", {cellW - 16, cellH - 14, 12, 12}, ui::ContentMode::Center);

        // Flow level recolours the period bar; flow outside every period is spotting.
        if (note) {
            // Filled at the first flow entry, so the period lookup runs at most once per day and
            // not at all without such an entry.
            std::optional<bool> insidePeriod;
            for (const NoteSymptomEntry& entry : note->symptoms()) {
                if (entry.objectKey.custom() || !equalsIgnoringASCIICase(entry.objectKey.name(), kFlowSymptomName)) continue;
                if (!insidePeriod) insidePeriod = Period::isDatePeriodDayAtAnytimeWithAllowance(date);
                if (*insidePeriod) {
                    if (!periodBar) {
                        // The legend gave this day no bar, so a full-width one is made. It starts
                        // clear and takes its colour from the flow level just below.
                        periodBar = bar({0, 8.5, cellW, 3.5}, ui::Color::clear(), "period");
                        view->addSubview(periodBar);
                    }
                    // Levels 0, 1 and 2 pick light, medium and heavy. Another level leaves this
                    // empty, which turns the bar clear. With several flow entries the last one
                    // decides.
                    std::optional<ui::Color> colour;
                    if (entry.valueKey == 0) colour = lightFlowColor();
                    else if (entry.valueKey == 1) colour = periodColor();
                    else if (entry.valueKey == 2) colour = heavyFlowColor();
                    // The dashes are drawn in their own colour, so that is changed instead of the
                    // background.
                    if (possibleBar) possibleBar->setColor(colour.value_or(ui::Color::clear()));
                    else periodBar->setBackgroundColor(colour.value_or(ui::Color::clear()));
                } else {
                    addPicture(*view, "spotting.png", {cellW - 13, roundHalfAway(cellH / 2 - 7), 10, 14}, ui::ContentMode::Center);
                }
            }
        }

        // A recorded period end or ovulation counts as a note even when the note shows nothing else.
        if (periodEnd || (hasOvulation && !hideFertility) || (note && note->hasVisibleEntries()))
            view->addSubview(noteDot({roundHalfAway(cellW / 2 - 3), cellH - 12, 6, 6}));

        if (note) {
            // Surrounds the note dot and is added after it, so an icon lies over the dot. In a
            // cell 45 wide the dot starts at 20 and the icon at 17.
            const ui::Rect iconFrame{roundHalfAway(cellW / 2 - 6), cellH - 14, 13, 12};
            // A matching symptom wins over a mood. The pill is tested separately and would lie on
            // top in the same frame.
            if (selection.symptom && note->hasSymptomWithId(selection.symptom->primaryKey()))
                addPicture(*view, selection.symptom->image_name() + "_icon", iconFrame, ui::ContentMode::AspectFit);
            else if (selection.mood && note->hasMoodWithId(selection.mood->primaryKey()))
                addPicture(*view, selection.mood->image_name() + "_icon", iconFrame, ui::ContentMode::AspectFit);
            if (selection.pill && note->hasPillWithId(selection.pill->primaryKey()))
                addPicture(*view, "pill_icon", iconFrame, ui::ContentMode::AspectFit);
        }

        // CalendarView::getLegends looks views up by exactly this text, so both must be changed
        // together. Days without marks still get an empty view.
        views[std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year)] = view;
    }
    return views;
}

} // namespace CalendarMarks
