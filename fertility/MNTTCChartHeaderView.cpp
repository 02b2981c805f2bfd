/*
 * Builds and refreshes the band above the chart: one or two cycle titles, the stepping marks with
 * their buttons, and a message. The subviews are created once, and after that the setters store a
 * value and rerun the update methods that depend on it. Whether a second cycle is set decides the
 * mode: with one, both titles show and the controls are hidden; without, a single title shows and
 * can be tapped. The message is placed below the last visible title, and its bottom edge is the
 * height reported to the owner. Taps change nothing here and are only passed to the delegate.
 */
#include "fertility/MNTTCChartHeaderView.h"

#include "model/UIFunctions.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace {

// Only builds the label; the caller has to add it to the view.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, double fontSize) {
    auto label = std::make_shared<ui::Label>();
    label->setFrame(frame);
    label->setFont(ui::Font::systemFont(fontSize));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

MNTTCChartHeaderView::MNTTCChartHeaderView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNTTCChartHeaderView::setup() {
    // The width is read once and no method of this class recomputes the horizontal layout, so the
    // frame given at construction counts. At a width of 320 the title spans 30 to 290, the
    // previous button 0 to 80, the choose button 80 to 240 and the next button 240 to 320, so the
    // three buttons do not overlap.
    const double w = bounds().width;
    setBackgroundColor(ui::Color::whiteColor());

    cycleLabel_ = makeLabel({30, 21, w - 60, 20}, kTitleFontSize);
    cycleLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(cycleLabel_);

    cycle2Label_ = makeLabel({30, 45, w - 60, 20}, kTitleFontSize);
    cycle2Label_->setTextAlignment(ui::TextAlignment::Center);
    cycle2Label_->setTextColor(ui::Color::orange());
    addSubview(cycle2Label_);

    // Added after both titles so that it lies over them and receives the tap.
    cycleButton_ = std::make_shared<ui::Button>(ui::Rect{80, 0, w - 160, 60});
    cycleButton_->addTarget(this, &MNTTCChartHeaderView::chooseCycle, ui::ControlEvent::TouchUpInside);
    addSubview(cycleButton_);

    prevLabel_ = makeLabel({20, 21, 12, 18}, kMarkFontSize);
    prevLabel_->setText("<");
    // The mark is a little wider than its label: clip it, never replace it by an ellipsis.
    prevLabel_->setLineBreakMode(ui::LineBreakMode::Clip);
    prevLabel_->setTextColor(highlightColor_);
    addSubview(prevLabel_);

    prevButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 80, 72});
    prevButton_->setShowsTouchWhenHighlighted(true);
    // Named as its mark, which it covers.
    prevButton_->setAccessibilityLabel("<");
    prevButton_->addTarget(this, &MNTTCChartHeaderView::prevCycle, ui::ControlEvent::TouchUpInside);
    addSubview(prevButton_);

    // Mirrors the previous mark: its right edge is w - 20, as far from the border as the other's
    // left edge.
    nextLabel_ = makeLabel({w - 32, 21, 12, 18}, kMarkFontSize);
    nextLabel_->setText(">");
    nextLabel_->setLineBreakMode(ui::LineBreakMode::Clip);
    nextLabel_->setTextColor(highlightColor_);
    addSubview(nextLabel_);

    nextButton_ = std::make_shared<ui::Button>(ui::Rect{w - 80, 0, 80, 72});
    nextButton_->setShowsTouchWhenHighlighted(true);
    nextButton_->setAccessibilityLabel(">");
    nextButton_->addTarget(this, &MNTTCChartHeaderView::nextCycle, ui::ControlEvent::TouchUpInside);
    addSubview(nextButton_);

    // The top and height are provisional, since updateMessageLabel() replaces both. The x position
    // and width stay, and the width is what the text is measured against.
    messageLabel_ = makeLabel({20, 60, w - 40, 40}, kMessageFontSize);
    messageLabel_->setTextColor(ui::Color::gray());
    messageLabel_->setNumberOfLines(kMessageLines);
    addSubview(messageLabel_);

    // These come last because they dereference the labels and buttons made above. With nothing set
    // yet, the titles are empty and both step buttons start disabled.
    updateCycleLabel();
    updatePrevNextCycleControls();
    updateMessageLabel();
}

// A cycle without a date gives an empty title. In an English locale a start on 4 May 2013 gives
// "MAY 4, 2013".
std::string MNTTCChartHeaderView::titleForCycle(const Period& cycle) {
    const foundation::OptionalDate date = cycle.date();
    if (!date) return {};
    return foundation::Uppercased(foundation::DateFormatter("MMMM d, yyyy").stringFromDate(*date));
}

void MNTTCChartHeaderView::setCycle1(std::optional<Period> cycle) {
    cycle1_ = std::move(cycle);
    updateCycleLabel();
    updatePrevNextCycleControls();
    updateMessageLabel();
}

// Setting or clearing the second cycle switches the mode, so all three parts have to follow: the
// title colours, the visible controls and the top of the message.
void MNTTCChartHeaderView::setCycle2(std::optional<Period> cycle) {
    cycle2_ = std::move(cycle);
    updateCycleLabel();
    updatePrevNextCycleControls();
    updateMessageLabel();
}

void MNTTCChartHeaderView::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    updateMessageLabel();
}

void MNTTCChartHeaderView::setHighlightColor(const ui::Color& color) {
    highlightColor_ = color;
    updateCycleLabel();
    updatePrevNextCycleControls();
}

void MNTTCChartHeaderView::setEnabledPreviousCycleSelection(bool on) {
    enabledPrevious_ = on;
    updatePrevNextCycleControls();
}

void MNTTCChartHeaderView::setEnabledNextCycleSelection(bool on) {
    enabledNext_ = on;
    updatePrevNextCycleControls();
}

void MNTTCChartHeaderView::updateCycleLabel() {
    cycleLabel_->setText(cycle1_ ? titleForCycle(*cycle1_) : std::string());
    // The button over the title answers to it.
    cycleButton_->setAccessibilityLabel(cycleLabel_->text());
    if (cycle2_) {
        cycle2Label_->setText(titleForCycle(*cycle2_));
        cycle2Label_->setHidden(false);
        cycleLabel_->setTextColor(compareColor());
    } else {
        cycleLabel_->setTextColor(highlightColor_);
        // The old text stays in the hidden label. Other methods must therefore test cycle2_, not
        // the label's text, to learn the mode.
        cycle2Label_->setHidden(true);
    }
}

void MNTTCChartHeaderView::updatePrevNextCycleControls() {
    // No stepping and no choosing while two cycles are compared.
    const bool comparing = cycle2_.has_value();
    // The casts give the list a single element type, as labels and buttons have different pointer
    // types.
    for (ui::View* v : {static_cast<ui::View*>(prevLabel_.get()), static_cast<ui::View*>(prevButton_.get()),
                        static_cast<ui::View*>(nextLabel_.get()), static_cast<ui::View*>(nextButton_.get()),
                        static_cast<ui::View*>(cycleButton_.get())})
        v->setHidden(comparing);
    // Enabled flags and colours set during a comparison are only stored; they reach the controls
    // when the second cycle is cleared and this method runs again.
    if (comparing) return;
    prevLabel_->setTextColor(highlightColor_);
    nextLabel_->setTextColor(highlightColor_);
    prevLabel_->setAlpha(enabledPrevious_ ? 1.0 : 0.5);
    nextLabel_->setAlpha(enabledNext_ ? 1.0 : 0.5);
    prevButton_->setEnabled(enabledPrevious_);
    nextButton_->setEnabled(enabledNext_);
}

void MNTTCChartHeaderView::updateMessageLabel() {
    const std::string text = message_.value_or("");
    const ui::Rect frame = messageLabel_->frame();
    const double height =
        TextSizeForLabel(text, ui::Font::systemFont(kMessageFontSize), kMessageLines, frame.width).height;
    // One title ends at 21 + 20 = 41, so the message starts at 61; with two, the second ends at 45
    // + 20 = 65 and the message starts at 85.
    const double top = (cycle2_ ? cycle2Label_->frame() : cycleLabel_->frame()).maxY() + 20;
    messageLabel_->setFrame({frame.x, top, frame.width, height});
    messageLabel_->setText(text);
}

// Changes with the message and with the second cycle, so the owner has to read it again after
// setting either. A message 40 high gives 101 with one title and 125 with two.
float MNTTCChartHeaderView::contentHeight() const {
    return static_cast<float>(messageLabel_->frame().maxY());
}

// Without a delegate the tap is dropped. The shown cycle stays until the owner sets another.
void MNTTCChartHeaderView::prevCycle() {
    if (auto* d = delegate_.get()) d->ttcChartHeaderViewDidTapPreviousCycle(*this);
}

void MNTTCChartHeaderView::nextCycle() {
    if (auto* d = delegate_.get()) d->ttcChartHeaderViewDidTapNextCycle(*this);
}

void MNTTCChartHeaderView::chooseCycle() {
    if (auto* d = delegate_.get()) d->ttcChartHeaderViewDidTapCurrentCycle(*this);
}
