#pragma once
// The "Intimate Today" row of the Notes tab: a switch and three picture controls for the
// details (protection, orgasm, position) with their captions, and a more/less button. The
// cell stores nothing; it reports choices to its delegate, which sets the row's height and with
// it how much of the cell shows (44: title and switch; 155: protection and the button; 290: all).
//
// A detail's value is the selected segment plus one, 0 for none.

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "views/ImageSegmentedControl.h"

class MNIntimateNoteCell;

class MNIntimateNoteCellDelegate : public virtual ui::Object {
public:
    virtual void intimateNoteCellDidSelect(MNIntimateNoteCell&, int isProtected, int orgasm, int position) {}
    virtual void intimateNoteCellDidSelectShowMore(MNIntimateNoteCell&) {}
    virtual void intimateNoteCellDidSelectShowLess(MNIntimateNoteCell&) {}
};

class MNIntimateNoteCell : public ui::TableViewCell, public ImageSegmentedControlDelegate {
public:
    static constexpr double kArrowTurnDuration = 0.35;

    explicit MNIntimateNoteCell(const std::string& reuseIdentifier = "MNIntimateNoteCell");

    ui::Label& titleLabel() { return *titleLabel_; }
    ui::Switch& statusSwitch() { return *statusSwitch_; }
    ImageSegmentedControl& protectedImageSegmentedControl() { return *protected_; }
    ImageSegmentedControl& orgasmImageSegmentedControl() { return *orgasm_; }
    ImageSegmentedControl& positionImageSegmentedControl() { return *position_; }
    ui::Button& moreLessButton() { return *moreLess_; }
    const std::vector<std::shared_ptr<ui::Label>>& captions() const { return captions_; }

    void setDelegate(ui::Weak<MNIntimateNoteCellDelegate> delegate) { delegate_ = delegate; }
    // True while the button offers more details.
    bool showMoreOption() const { return showMoreOption_; }
    void setShowMoreOption(bool on) { showMoreOption_ = on; }
    // Stores the flag and turns the arrow: upside down while the button offers fewer details.
    void setShowMoreOption(bool on, bool animated);

    void showMoreLessOptions();
    void didSelectImageSegmentedControl(ImageSegmentedControl& control) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Switch> statusSwitch_;
    std::shared_ptr<ImageSegmentedControl> protected_, orgasm_, position_;
    std::shared_ptr<ui::Button> moreLess_;
    std::vector<std::shared_ptr<ui::Label>> captions_;
    ui::Weak<MNIntimateNoteCellDelegate> delegate_;
    bool showMoreOption_ = true;
};
