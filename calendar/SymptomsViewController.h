#pragma once
// The Symptoms tab of the day-note editor: one row per visible symptom with a three-level
// control that writes the day's level into the edited note. The tab never saves; the editor
// does. A hidden symptom has no row, and its level stays in the note: hiding never erases what
// was recorded, only a deletion does.

#include <memory>
#include <vector>

#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/DayNoteTab.h"
#include "views/ImageSegmentedControl.h"

class SymptomsViewController : public ui::ViewController,
                               public DayNoteTab,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ImageSegmentedControlDelegate {
public:
    explicit SymptomsViewController(std::string interfaceFile = "SymptomsViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isSpotting() const { return isSpotting_; }
    void setIsSpotting(bool spotting) { isSpotting_ = spotting; }
    const std::vector<Symptom>& visibleSymptoms() const { return visibleSymptoms_; }
    ui::TableView* symptomsTableView() const { return symptomsTableView_.get(); }
    ui::View* editView() const { return editView_.get(); }

    void updateUI() override;
    void loadSymptoms();
    void loadEditing();
    void shortCutToCharts();
    // The text a symptom's row shows ("Flow Notes" reads "Spotting" or "Flow").
    std::string shownName(const Symptom& symptom) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void didSelectImageSegmentedControl(ImageSegmentedControl& control) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override { table.deselectRow(indexPath, true); }

private:
    void customSymptomDidRemove(const foundation::Notification& notification);

    std::string interfaceFile_;
    bool isSpotting_ = false;
    std::vector<Symptom> visibleSymptoms_;
    std::shared_ptr<ui::TableView> symptomsTableView_;
    std::shared_ptr<ui::View> editView_;
    std::shared_ptr<ui::Button> addSymptomButton_, chartShortCutButton_, chartShortCutButton2_;
    foundation::ObserverToken removeObserver_, updateObserver_;
};
