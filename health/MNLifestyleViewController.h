#pragma once
// The Lifestyle tab of the day-note editor: a grouped list of sections, each a list of rows.
// The sections are those of the tab in order ("Lifestyle", "Fertility" outside TTC mode,
// "Pill"), each holding only the rows built so far; a section without rows is not shown.

#include <memory>
#include <string>
#include <vector>

#include "calendar/CervicalMucusViewController.h"
#include "calendar/DayNoteTab.h"
#include "model/MNPill.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class MNLifestyleViewController : public ui::ViewController,
                                  public DayNoteTab,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public CervicalMucusViewControllerDelegate {
public:
    struct Section {
        std::string title;
        std::vector<std::string> rows;
    };

    MNLifestyleViewController();

    void setIsOvulationToday(std::shared_ptr<OvulatedTodayFlag> flag) { isOvulationToday_ = std::move(flag); }
    const std::shared_ptr<OvulatedTodayFlag>& isOvulationToday() const { return isOvulationToday_; }
    bool ttcMode() const { return ttcMode_; }
    void setTtcMode(bool on) { ttcMode_ = on; }
    // The sections that hold rows, in order.
    std::vector<Section> sections() const;
    // Reloads the table once the view is loaded.
    void updateUI() override;

    ui::TableView* tableView() const { return tableView_.get(); }

    // ---- The "Pill" section: a row per visible pill with its switch, then "Add/Edit Pills". ----
    // Each pill switch carries its pill's key plus this.
    static constexpr long kPillTagOffset = 500;
    const std::vector<MNPill>& visiblePills() const { return visiblePills_; }
    void reloadPillsSection();
    void addRemovePill(ui::Switch& sender);
    void loadPillsVC();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Pushes the fertility screen over the note, the shared flag and the day.
    void loadFertilityVC();
    void cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) override;

private:
    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_;
    bool ttcMode_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<MNPill> visiblePills_ = MNPill::allVisiblePills();
    foundation::ObserverToken pillUpdateObserver_, pillRemoveObserver_;
};
