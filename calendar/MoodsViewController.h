#pragma once
// The Moods tab of the day-note editor: every visible mood as a picture button in a scrolling
// grid, its name under it; a tap adds the mood to the edited note or takes it off. The tab never
// saves; the editor does. A hidden mood has no button and stays in the note.

#include <memory>
#include <vector>

#include "model/Mood.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "views/DayNoteTab.h"

class MoodsViewController : public ui::ViewController, public DayNoteTab {
public:
    // The grid's pitch: columns are counted 98 points apart, buttons placed 100 apart, rows 75.
    static constexpr double kColumnPitch = 98, kButtonPitch = 100, kRowHeight = 75;
    static constexpr long kGridTag = 200;

    explicit MoodsViewController(std::string interfaceFile = "MoodsViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    ui::ScrollView* moodsContainerView() const { return moodsContainerView_.get(); }
    ui::View* addMoodView() const { return addMoodView_.get(); }
    // The buttons of the grid, in list order.
    std::vector<std::shared_ptr<ui::Button>> moodButtons() const;

    void updateUI() override;
    void loadMoods();
    void updateButtonDisplay();
    void selectMood(ui::Control& sender);
    void loadEditing();
    void shortCutToCharts();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;

private:
    void customMoodDidRemove(const foundation::Notification& notification);
    void updateLayoutWithoutAds();

    std::string interfaceFile_;
    double viewBottomInset_ = 0;
    std::vector<Mood> visibleMoods_;
    std::shared_ptr<ui::ScrollView> moodsContainerView_;
    std::shared_ptr<ui::View> addMoodView_;
    std::shared_ptr<ui::Button> addMoodButton_, chartShortCutButton_, chartShortCutButton2_;
    foundation::ObserverToken removeObserver_, updateObserver_;
};
