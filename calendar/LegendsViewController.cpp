/*
 * Lays out a fixed legend by hand: viewDidLoad walks down the screen with a running y, placing a
 * sample mark on the left and its name on the right, and leaves the widths provisional. layoutUI
 * then runs before each layout of the subviews, keeps those y positions and settles what depends
 * on the screen: label widths, instruction font sizes, the disclaimer's height and the scroll
 * area. It dereferences views made in viewDidLoad, so the view must be loaded first.
 */
#include "calendar/LegendsViewController.h"

#include <cmath>

#include "calendar/CalendarDayMarkViews.h"
#include "calendar/MNPossiblePeriodDayView.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"

namespace {

// Samples span x 15 to 51 and the names start at 61, which leaves a gap of 10 between the columns.
constexpr double kLabelX = 61;
constexpr double kSampleX = 15;
constexpr double kSampleWidth = 36;
constexpr double kRowHeight = 21;

// The single star answers the two rows that carry one, Estimated Fertile Window and Estimated
// Ovulation. Both paragraphs go to Localized whole, so their wording is also what the translation
// is looked up by.
const char* const kDisclaimerFirst =
    "*Menolia ovulation and fertility forecasts may not be accurate and should not be used to prevent unwanted "
    "pregnancy. To forecast ovulation Menolia calculates 14 days before the projected start date of one's next "
    "period. Forecast accuracy depends on a number of factors including how regular one's cycle length is, when one "
    "actually ovulates during the cycle, and how many periods have been logged in the app. Anxiety, stress, diet, "
    "nutrition, exercise, environment, medications, age and other factors can also affect one's cycle from month to "
    "month.";
const char* const kDisclaimerSecond =
    "**The only fail-safe method to prevent unwanted pregnancies is abstinence from sexual intercourse. If one "
    "chooses to engage in sex, we strongly recommend understanding the risks and birth control options to mitigate "
    "those risks. Users may remove fertile window and intimacy icons from the calendar in the app settings "
    "(Period&Fertility/ AbstinenceMode).";

// Sets the label in `smaller` points when its text needs more than `limit` points of height,
// measured within twice that.
void fitInstruction(ui::Label& label, double limit, double smaller) {
    const ui::Font font = label.font();
    // The measurement must allow more lines than fit, or a long text would be cut off at the limit
    // and never found too tall. With a line height of 13 and a limit of 16, floor(32 / 13) gives 2
    // lines, so a text that wraps measures 26 and gets the smaller font. The minimum of 1 covers a
    // font taller than twice the limit.
    const long lines = std::max(1L, static_cast<long>(std::floor(2 * limit / font.lineHeight())));
    if (TextSizeForLabel(label.text(), font, lines, label.frame().width).height > limit)
        label.setFont(ui::Font::systemFont(smaller));
}

} // namespace

LegendsViewController::LegendsViewController() = default;

std::shared_ptr<ui::Label> LegendsViewController::addLabel(double y, double height, const std::string& text,
                                                           double fontSize) {
    // Callers pass the untranslated text, which is localized here. The width of 250 is a
    // placeholder that layoutUI replaces.
    auto label = std::make_shared<ui::Label>(ui::Rect{kLabelX, y, 250, height}, foundation::Localized(text));
    label->setFont(ui::Font::systemFont(fontSize));
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    scrollView_->addSubview(label);
    // Being in this list is what gives a label its final width in layoutUI, and the order of the
    // calls is the order of the list.
    labels_.push_back(label);
    return label;
}

void LegendsViewController::viewDidLoad() {
    setTitle(foundation::Localized("Legend"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    scrollView_ = std::make_shared<ui::ScrollView>(view()->bounds());
    // layoutUI already starts the scroll view below the top safe area; an automatic inset would
    // add that distance a second time.
    scrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    scrollView_->setAlwaysBounceVertical(true);
    view()->addSubview(scrollView_);

    auto& content = *scrollView_;
    // A sample bar sits where a day cell draws it: across the cell, a little below the top.
    auto sampleBar = [&](double rowY, const ui::Color& colour, const std::string& name) {
        content.addSubview(CalendarMarks::bar({kSampleX, rowY + 9, kSampleWidth, 3.5}, colour, name));
    };
    double y = 16;
    addLabel(y, kRowHeight, "Period (Light Flow)", 14);
    sampleBar(y, CalendarMarks::lightFlowColor(), "period");
    y += 30;
    addLabel(y, kRowHeight, "Period (Medium/Default Flow)", 14);
    sampleBar(y, CalendarMarks::periodColor(), "period");
    y += 30;
    addLabel(y, kRowHeight, "Period (Heavy Flow)", 14);
    sampleBar(y, CalendarMarks::heavyFlowColor(), "period");
    // The instruction starts 22 below the top of its row and is 30 high, so it ends at 52. The
    // step of 62 then leaves 10 before the next name.
    periodHeavyInstructionsLabel_ =
        addLabel(y + 22, 30, "*to add, go to addnote/symptoms/flow (flow note icons only show during your period)", 11);
    periodHeavyInstructionsLabel_->setTextColor(ui::Color::darkGray());
    y += 62;
    addLabel(y, kRowHeight, "Future Period", 14);
    sampleBar(y, CalendarMarks::projectedColor(), "projected period");
    y += 30;
    addLabel(y, kRowHeight, "Possible Period Day", 14);
    content.addSubview(std::make_shared<MNPossiblePeriodDayView>(ui::Rect{kSampleX, y + 9, kSampleWidth, 3.5}));
    y += 30;
    addLabel(y, kRowHeight, "Estimated Fertile Window*", 14);
    fertileIconView_ = CalendarMarks::fertileDot({kSampleX + 14, y + 6, 8.5, 8.5});
    fertileIconView_->setCornerRadius(5);
    content.addSubview(fertileIconView_);
    y += 30;
    // Centres a picture in both the sample column and the row: one of 15 by 15 lands at x 15 + (36
    // - 15) / 2 = 25.5 and 3 below the top of the row. When no picture comes back, the row keeps
    // its name without a sample.
    auto addPicture = [&](const char* name, double rowY, double w, double h) {
        if (auto v = CalendarMarks::picture(name, {kSampleX + (kSampleWidth - w) / 2, rowY + (kRowHeight - h) / 2, w, h},
                                            ui::ContentMode::AspectFit))
            content.addSubview(v);
    };
    addLabel(y, kRowHeight, "Estimated Ovulation*", 14);
    addPicture("page1_icon", y, 15, 15);
    y += 30;
    addLabel(y, kRowHeight, "App Calculated Ovulation", 14);
    addPicture("ttcovulation", y, 15, 15);
    y += 30;
    addLabel(y, kRowHeight, "Intimate", 14);
    addPicture("heart", y, 12, 12);
    intimateInstructionsLabel_ = addLabel(y + 21, 16, "*to add, go to addnote/intimate today", 11);
    intimateInstructionsLabel_->setTextColor(ui::Color::darkGray());
    y += 46;
    addLabel(y, kRowHeight, "Spotting", 14);
    addPicture("spotting", y, 10, 14);
    spottingInstructionsLabel_ = addLabel(
        y + 22, 30, "*to add, go to addnote/symptoms/spotting (spotting icons only show during non-period days)", 11);
    spottingInstructionsLabel_->setTextColor(ui::Color::darkGray());
    y += 62;
    addLabel(y, kRowHeight, "Note Added", 14);
    // A dot of 6 points is centred by these offsets, (36 - 6) / 2 = 15 across and (21 - 6) / 2 =
    // 7.5 down, and a radius of half its size makes it round.
    noteKeyView_ = CalendarMarks::noteDot({kSampleX + 15, y + 7.5, 6, 6});
    noteKeyView_->setCornerRadius(3);
    noteKeyView_->setClipsToBounds(true);
    content.addSubview(noteKeyView_);
    y += 40;

    // The second paragraph in the italic face of the label's size.
    disclaimerLabel_ = std::make_shared<ui::LinkLabel>(ui::Rect{20, y, 280, 100});
    const ui::Font font = ui::Font::systemFont(12);
    disclaimerLabel_->setFont(font);
    disclaimerLabel_->setNumberOfLines(0);
    disclaimerLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    const std::string first = foundation::Localized(kDisclaimerFirst);
    const std::string second = foundation::Localized(kDisclaimerSecond);
    gfx::TextAttributes regular;
    regular.font = font;
    regular.color = ui::Color::darkGray();
    // Starts as a copy of the regular attributes, so the colour carries over and just the font
    // differs.
    gfx::TextAttributes italic = regular;
    italic.font = ui::Font::italicSystemFont(font.pointSize());
    gfx::AttributedString text(first + "\n\n", regular);
    text.append(second, italic);
    disclaimerLabel_->setAttributedText(text);
    content.addSubview(disclaimerLabel_);
}

void LegendsViewController::viewWillLayoutSubviews() { layoutUI(); }

void LegendsViewController::layoutUI() {
    const double width = ApplicationFrameSize().width;
    for (const auto& label : labels_) {
        ui::Rect f = label->frame();
        // The 71 is the 61 to the left of the text plus a margin of 10 to its right: a screen 375
        // wide gives a label of 304.
        label->setFrame({f.x, f.y, width - 71, f.height});
    }
    // Measured at their final width, and only ever made smaller.
    fitInstruction(*periodHeavyInstructionsLabel_, 48, 9);
    fitInstruction(*spottingInstructionsLabel_, 48, 9);
    fitInstruction(*intimateInstructionsLabel_, 16, 7);

    // The origin set in viewDidLoad is kept and just the size is recomputed, so repeated passes
    // give the same result.
    ui::Rect d = disclaimerLabel_->frame();
    const gfx::Size size = TextSizeForLinkLabel(disclaimerLabel_->text(), disclaimerLabel_->font(), 1000, width - 40);
    disclaimerLabel_->setFrame({d.x, d.y, width - 40, size.height});
    const double top = view()->safeAreaInsets().top;
    scrollView_->setFrame({0, top, width, view()->bounds().height - top});
    // The disclaimer is the last item, so its bottom plus 50 ends the scrollable content. It
    // starts at y 436, so a text 200 high gives a content height of 686.
    scrollView_->setContentSize({width, d.y + size.height + 50});
}
