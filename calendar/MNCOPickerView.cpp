/*
 * Builds the panel's three rows and turns a touch on any control into one report of all three
 * values. Both constructors run setupUI, which fills controls_ in the fixed order position,
 * texture, opening; the other methods rely on that order. Segments count from 0 and values from 1,
 * so one is subtracted on the way in and added on the way out. Done runs through save, which tells
 * the delegate before the panel hides.
 */
#include "calendar/MNCOPickerView.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"

using foundation::Localized;

MNCOPickerView::MNCOPickerView(const ui::Rect& frame) : MNSlideUpPanel(frame) { setupUI(); }

// Only the width comes from the application frame; the height is fixed at kHeight.
MNCOPickerView::MNCOPickerView(int position, int texture, int opening, ui::Weak<MNCOPickerViewDelegate> delegate)
    : MNSlideUpPanel({0, 0, ApplicationFrameSize().width, kHeight}), position_(position), texture_(texture),
      opening_(opening), delegate_(delegate) {
    setupUI();
    const int values[3] = {position, texture, opening};
    // Needs the controls that setupUI has just made. A value of 2 selects segment 1, and 0 becomes
    // -1, which selects nothing and replaces the first segment chosen in setupUI.
    for (int i = 0; i < 3; ++i) controls_[static_cast<size_t>(i)]->setSelectedIndex(values[i] - 1);
}

void MNCOPickerView::setupUI() {
    // All positions are worked out from the width at build time. Later changes of width are left
    // to the autoresizing masks: rows stretch, while controls, captions and Done keep their
    // distance from the right edge.
    const double w = frame().width;
    setBackgroundColor(ui::Color::whiteColor());
    auto topBar = std::make_shared<ui::View>(ui::Rect{0, 0, w, kTopBarHeight});
    topBar->setBackgroundColor(MNPanelTopBarColor());
    topBar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // The grey behind the rows shows as the lines between them.
    auto backing = std::make_shared<ui::View>(ui::Rect{0, 0, w, kTopBarHeight + 3 * kRowHeight});
    backing->setBackgroundColor(MNPanelTopBarColor());
    backing->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // The backing goes in first because it starts at the top edge too; the bar added after it
    // covers its upper strip.
    addSubview(backing);
    addSubview(topBar);

    struct RowText {
        const char* title;
        const char* prefix;
        const char* captions[3];
    };
    static const RowText rows[3] = {{"Position", "position", {"Low", "Med", "High"}},
                                    {"Texture", "texture", {"Firm", "Med", "Soft"}},
                                    {"Opening", "opening", {"Closed", "Med", "Open"}}};
    // Offsets from the control's left edge, one for each segment. In a panel 320 wide the control
    // starts at 120, so the first caption starts at 134.
    const double captionX[3] = {14, 73, 128};
    for (int i = 0; i < 3; ++i) {
        const RowText& text = rows[i];
        // Each row is one point lower than its slot: with 73 to a slot the row takes 72, and the
        // point left over is the line.
        auto row = std::make_shared<ui::View>(ui::Rect{0, kTopBarHeight + kRowHeight * i, w, kRowHeight - 1});
        row->setBackgroundColor(ui::Color::whiteColor());
        row->setTag(kRowTag + i);
        row->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        backing->addSubview(row);

        auto title = std::make_shared<ui::Label>(ui::Rect{15, 25, 90, 21}, Localized(text.title));
        title->setFont(ui::Font::systemFont(19));
        title->setBackgroundColor(ui::Color::clear());
        row->addSubview(title);

        auto control = std::make_shared<ImageSegmentedControl>(ui::Rect{w - 200, 16, 200, 40});
        control->setSegmentImagesName(text.prefix);
        control->setSegments(3);
        control->setSelectedIndex(0);
        control->setDelegate(this);
        // Row and control tags run in step: the texture row, i = 1, has tag 101 and its control
        // 201.
        control->setTag(kControlTag + i);
        // The runner and the tests find the control by its row's title.
        control->setAccessibilityLabel(text.title);
        control->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        row->addSubview(control);
        controls_[static_cast<size_t>(i)] = control;

        for (int c = 0; c < 3; ++c) {
            auto caption = std::make_shared<ui::Label>(ui::Rect{w - 200 + captionX[c], 35, 55, 21},
                                                       Localized(text.captions[c]));
            caption->setTextAlignment(ui::TextAlignment::Center);
            caption->setFont(ui::Font::systemFont(9));
            caption->setBackgroundColor(ui::Color::clear());
            caption->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
            row->addSubview(caption);
        }
    }

    doneButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, Localized("Done"));
    doneButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    doneButton_->addTarget(this, &MNCOPickerView::save, ui::ControlEvent::TouchUpInside);
    topBar->addSubview(doneButton_);
}

void MNCOPickerView::save() {
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    if (auto* d = delegate_.get()) d->coPickerViewDidFinish(*this);
    hide();
}

// The control that changed is not looked at; all three are read again, so the delegate gets a
// complete set each time. A cleared control has index -1 and is reported as 0.
void MNCOPickerView::didSelectImageSegmentedControl(ImageSegmentedControl&) {
    if (auto* d = delegate_.get())
        d->coPickerViewDidSelect(*this, controls_[0]->selectedIndex() + 1, controls_[1]->selectedIndex() + 1,
                                 controls_[2]->selectedIndex() + 1);
}
