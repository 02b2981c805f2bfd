/*
 * Declares a table screen that edits a day note given to it by its host, along with a shared
 * ovulation flag and the day's date. The screen is at once the table's source of rows and the
 * listener of its three segmented controls, so taps on rows and on controls both arrive here. The
 * getters for controls and labels go through view() first, because those objects belong to the
 * loaded screen. The delegate is told when the screen has gone.
 */
#pragma once
// The fertility screen of a day: "Ovulated Today", the kind of cervical mucus (one of five, or
// none) and the three cervix observations. Every change goes into the edited note at once; the
// day-note editor's Save or Cancel decides what is stored.

#include <array>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "views/DayNoteTab.h"
#include "views/ImageSegmentedControl.h"

class CervicalMucusViewController;

// The callback has an empty body, so a host overrides it only if it has something to refresh.
class CervicalMucusViewControllerDelegate : public virtual ui::Object {
public:
    // The screen went away; the host shows the note afresh.
    virtual void cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) {}
};

class CervicalMucusViewController : public ui::TableViewController, public ImageSegmentedControlDelegate {
public:
    static constexpr long kOvulatedTodaySwitchTag = 610;
    static constexpr double kObservationRowHeight = 72;

    explicit CervicalMucusViewController(std::string interfaceFile = "CervicalMucusViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    // A plain pointer, null until setNote is called. Whoever sets it must keep the note alive for
    // as long as the screen may use it.
    MNNote2* note() const { return note_; }
    void setNote(MNNote2* note) { note_ = note; }
    const std::shared_ptr<OvulatedTodayFlag>& isOvulationToday() const { return isOvulationToday_; }
    void setIsOvulationToday(std::shared_ptr<OvulatedTodayFlag> flag) { isOvulationToday_ = std::move(flag); }
    const foundation::OptionalDate& todayDate() const { return todayDate_; }
    void setTodayDate(foundation::OptionalDate date) { todayDate_ = date; }
    CervicalMucusViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<CervicalMucusViewControllerDelegate> delegate) { delegate_ = delegate; }

    // view() comes first so that the screen is loaded before the slot is dereferenced; the slots
    // start out null. The index is fixed: 0 position, 1 texture, 2 opening.
    ImageSegmentedControl& positionSegmented() { view(); return *controls_[0]; }
    ImageSegmentedControl& textTureSegmented() { view(); return *controls_[1]; }
    ImageSegmentedControl& openingSegmented() { view(); return *controls_[2]; }
    ui::Label& fertileLabel() { view(); return *fertileLabel_; }
    ui::Label& notFertileLabel() { view(); return *notFertileLabel_; }

    // The switch's action.
    void setOvulationToday(ui::Control& sender);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectImageSegmentedControl(ImageSegmentedControl& control) override;

private:
    void buildObservationViews();

    std::string interfaceFile_;
    MNNote2* note_ = nullptr;
    // Shared ownership: the host that passed the flag in and this screen look at the same object,
    // and it lives until both have let go.
    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_;
    foundation::OptionalDate todayDate_;
    // Weak, because the host may go first; delegate() can therefore return null and needs a test
    // before use.
    ui::Weak<CervicalMucusViewControllerDelegate> delegate_;
    // Position, texture, opening: the row views and their controls.
    std::array<std::shared_ptr<ui::View>, 3> observationViews_;
    // Runs parallel to observationViews_: the same index means the same observation in both
    // arrays, so their order must change together.
    std::array<std::shared_ptr<ImageSegmentedControl>, 3> controls_;
    std::shared_ptr<ui::Label> fertileLabel_, notFertileLabel_;
    std::shared_ptr<ui::View> fertileFooter_;
};
