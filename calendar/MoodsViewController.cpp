/*
 * Lays out the visible moods as a grid of toggle buttons and applies taps to the note being
 * edited. Appearing, updateUI and both catalogue notifications lead to loadMoods, which reads the
 * moods again and sizes the scroll content; updateButtonDisplay then rebuilds the buttons from
 * that list and size, taking the selected state from the note. A tap goes the other way, through
 * selectMood into the note, without a rebuild. The views must exist before loadMoods runs, which
 * updateUI checks for.
 */
#include "calendar/MoodsViewController.h"

#include <cmath>

#include "calendar/MoodsEditViewController.h"
#include "calendar/NoteTabSupport.h"
#include "charts/MoodChartViewController.h"
#include "model/MNNote2.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using foundation::Localized;

MoodsViewController::MoodsViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

void MoodsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect b = root->bounds();
    notetabs::FooterBar bar = notetabs::makeFooterBar(b.width, Localized("add mood"));
    addMoodView_ = bar.view;
    addMoodView_->setFrame({0, b.height - 60, b.width, 60});
    addMoodButton_ = bar.addButton;
    chartShortCutButton_ = bar.chartButton;
    chartShortCutButton2_ = bar.chartButton2;
    moodsContainerView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, b.width, b.height - 60});
    moodsContainerView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    moodsContainerView_->setContentInset({15, 0, 0, 0});
    root->addSubview(moodsContainerView_);
    root->addSubview(addMoodView_);
    setView(root);
}

void MoodsViewController::viewDidLoad() {
    addMoodButton_->addTarget(this, &MoodsViewController::loadEditing, ui::ControlEvent::TouchUpInside);
    for (auto& chart : {chartShortCutButton_, chartShortCutButton2_})
        chart->addTarget(this, &MoodsViewController::shortCutToCharts, ui::ControlEvent::TouchUpInside);
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold a weak reference, so a notification that arrives after the controller is
    // gone does nothing.
    ui::Weak<MoodsViewController> weak(this);
    removeObserver_ = center.addObserver(CustomMoodDidRemove, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->customMoodDidRemove(n);
    });
    updateObserver_ = center.addObserver(MNMoodDidUpdate, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->loadMoods();
    });
}

void MoodsViewController::viewWillAppear(bool) { updateUI(); }

void MoodsViewController::updateUI() {
    if (isViewLoaded()) loadMoods();
}

// Sizes the scroll content before the buttons are placed, because updateButtonDisplay derives its
// columns from the content width. At a width of 320, 320 / 98 gives 3 columns, so 7 moods need 3
// rows and a height of 225.
void MoodsViewController::loadMoods() {
    // Hidden moods only leave the grid; the note keeps them.
    visibleMoods_ = Mood::allVisibleMoods();
    const double width = moodsContainerView_->frame().width;
    if (!visibleMoods_.empty()) {
        // At least one column: a view narrower than a column still shows its moods one a row.
        const int columns = std::max(1, static_cast<int>(width / kColumnPitch));
        const int rows = std::max(1, static_cast<int>((visibleMoods_.size() + columns - 1) / columns));
        moodsContainerView_->setContentSize({width, kRowHeight * rows});
    }
    updateButtonDisplay();
}

void MoodsViewController::updateButtonDisplay() {
    const ui::Size content = moodsContainerView_->contentSize();
    // The grid is found again by its tag, so repeated loads refill one container instead of
    // stacking new ones.
    auto grid = moodsContainerView_->viewWithTag(kGridTag);
    if (!grid) {
        grid = std::make_shared<ui::View>(ui::Rect{0, 0, content.width, content.height});
        grid->setTag(kGridTag);
        moodsContainerView_->addSubview(grid);
    }
    grid->setFrame({0, 0, content.width, content.height});
    // Iterates over a copy, since removeFromSuperview changes the list being walked.
    for (auto sub : std::vector<std::shared_ptr<ui::View>>(grid->subviews())) sub->removeFromSuperview();

    const int columns = std::max(1, static_cast<int>(content.width / kColumnPitch));
    // Half the width the columns leave over, in whole points: at 320 with 3 columns it is (320 -
    // 294) / 2 = 13, which puts buttons at x 13, 113 and 213. The clamp covers a view narrower
    // than one column.
    const double margin = std::max(0.0, std::trunc((content.width - columns * kColumnPitch) * 0.5));
    double x = margin, y = 0;
    for (std::size_t i = 0; i < visibleMoods_.size(); ++i) {
        const Mood& mood = visibleMoods_[i];
        if (i != 0 && i % static_cast<std::size_t>(columns) == 0) {
            y += kRowHeight;
            x = margin;
        }
        const std::string shown = Localized(mood.name());
        auto button = std::make_shared<ui::Button>(ui::Rect{x, y, 90, 37});
        button->addTarget(this, &MoodsViewController::selectMood, ui::ControlEvent::TouchUpInside);
        // The title stays hidden and holds the mood's untranslated name, which selectMood uses to
        // find the mood; the localized name goes to the caption and the accessibility label.
        button->setTitle(mood.name());
        button->titleLabel().setHidden(true);
        button->setAccessibilityLabel(shown);
        button->setImage(ui::Image::named("moods/" + mood.image_name() + ".png"));
        const auto pressed = ui::Image::named("moods/" + mood.image_name() + "pressed.png");
        button->setImage(pressed, ui::ControlState::Selected);
        button->setImage(pressed, ui::ControlState::Highlighted);
        button->setSelected(note_ && note_->hasMood(mood));
        grid->addSubview(button);

        auto caption = std::make_shared<ui::Label>(ui::Rect{x, y + 37, 91, 20});
        caption->setFont(ui::Font::systemFont(14));
        caption->setAdjustsFontSizeToFitWidth(true);
        caption->setMinimumScaleFactor(0.5);
        caption->setTextAlignment(ui::TextAlignment::Center);
        caption->setBackgroundColor(ui::Color::clear());
        caption->setText(shown);
        grid->addSubview(caption);
        x += kButtonPitch;
    }
}

// Leaves out the captions, which are siblings of the buttons in the grid; before loadView the
// result is empty.
std::vector<std::shared_ptr<ui::Button>> MoodsViewController::moodButtons() const {
    std::vector<std::shared_ptr<ui::Button>> out;
    if (!moodsContainerView_) return out;
    if (auto grid = moodsContainerView_->viewWithTag(kGridTag))
        for (auto& sub : grid->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(sub)) out.push_back(b);
    return out;
}

// Toggles by the button's selected state and changes the note to match, so the two stay in step
// without rebuilding the grid. Without a note, or when the name no longer finds a mood, the tap
// changes nothing.
void MoodsViewController::selectMood(ui::Control& sender) {
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button || !note_) return;
    std::optional<Mood> mood = Mood::moodWithName(button->title(ui::ControlState::Normal).value_or(""));
    if (!mood) return;
    if (button->isSelected()) {
        note_->removeMood(*mood);
        button->setSelected(false);
    } else {
        notetabs::logToBoth("add_mood", {{"mood_type", mood->name()}});
        button->setSelected(true);
        note_->addMood(*mood);
    }
    button->setNeedsDisplay();
}

void MoodsViewController::loadEditing() {
    if (auto* nav = navController())
        nav->pushViewController(std::make_shared<MoodsEditViewController>(ui::TableViewStyle::Grouped), true);
}

void MoodsViewController::shortCutToCharts() {
    notetabs::logToBoth("view_charts_frommood");
    auto chart = std::make_shared<MoodChartViewController>("MoodChartViewController");
    chart->setTitle(Localized("Moods"));
    if (auto* nav = navController()) nav->pushViewController(chart, true);
}

// The grid is refreshed even when the notification has no usable key or there is no note.
// Otherwise the note is asked to drop the mood through a Mood that carries just the removed
// primary key.
void MoodsViewController::customMoodDidRemove(const foundation::Notification& notification) {
    loadMoods();
    const std::int64_t pk = notetabs::removedKey(notification.userInfo.json(), "moodIDKey");
    if (pk < 0 || !note_) return;
    Mood removed;
    removed.setPrimaryKey(pk);
    note_->removeMood(removed);
}

void MoodsViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

void MoodsViewController::viewDidLayoutSubviews() { updateLayoutWithoutAds(); }

// Stacks the grid above the footer bar and keeps both clear of the bottom safe area, using the
// inset stored by viewWillLayoutSubviews. With a height of 700, a bar of 60 and an inset of 34,
// the grid is 606 high and the bar starts at y 606.
void MoodsViewController::updateLayoutWithoutAds() {
    const ui::Rect b = view()->bounds();
    ui::Rect bar = addMoodView_->frame();
    ui::Rect grid = moodsContainerView_->frame();
    grid.height = b.height - bar.height - viewBottomInset_;
    moodsContainerView_->setFrame(grid);
    bar.y = b.height - bar.height - viewBottomInset_;
    addMoodView_->setFrame(bar);
}
