#pragma once
// The Lifestyle tab of the day-note editor: the day's weight and lifestyle totals, the
// temperature and fertility rows (outside TTC mode) and the pills. Everything edits the editor's
// note in memory; the editor's Save and Cancel decide whether it is stored (a deleted sleep entry
// alone is written at once, through the save handler).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "health/CervicalMucusViewController.h"
#include "model/MNPill.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/DayNoteTab.h"
#include "views/MNNumericKeyboardView.h"

class MNLifestyleViewController : public ui::ViewController,
                                  public DayNoteTab,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public CervicalMucusViewControllerDelegate,
                                  public MNNumericKeyboardViewDelegate {
public:
    enum class Row { Weight, Steps, Exercise, Nutrition, Water, Sleep, Temperature, Fertility, TryingToConceive, Pill, AddEditPills };
    struct Section {
        std::string title; // key of the localised header
        std::vector<Row> rows;
    };

    // Keypad tags of the two rows typed in place.
    static constexpr long kWeightTag = 1000;
    static constexpr long kTemperatureTag = 1001;
    // Each pill switch carries its pill's key plus this.
    static constexpr long kPillTagOffset = 500;

    MNLifestyleViewController();

    void setIsOvulationToday(std::shared_ptr<OvulatedTodayFlag> flag) { isOvulationToday_ = std::move(flag); }
    const std::shared_ptr<OvulatedTodayFlag>& isOvulationToday() const { return isOvulationToday_; }
    bool ttcMode() const { return ttcMode_; }
    void setTtcMode(bool on) { ttcMode_ = on; }
    // The editor's merge save, for the screens that write the note at once (deleting a sleep
    // entry, activating the calorie counter).
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    // "Lifestyle", "Fertility" outside TTC mode, "Pill", with the rows each shows.
    std::vector<Section> sections() const;
    // Reloads the table once the view is loaded.
    void updateUI() override;

    ui::TableView* tableView() const { return tableView_.get(); }
    MNNumericKeyboardView* numericKeyboardView() const { return keypad_.get(); }

    // ---- Pills ----
    const std::vector<MNPill>& visiblePills() const { return visiblePills_; }
    void reloadPillsSection();
    void addRemovePill(ui::Switch& sender);

    // ---- Screens pushed on the editor's navigation controller ----
    void loadStepsVC();
    void loadExercisesVC();
    void loadNutritionVC();
    void loadWaterVC();
    void loadSleepVC();
    void loadFertilityVC();
    void loadTTCSettingsVC();
    void loadPillsVC();

    // ---- Weight and temperature typed on the keypad ----
    void loadWeightPicker();
    void loadTemperaturePicker();
    void loadNumericKeyboardViewWithStringValue(const std::string& value, long tag);
    // Typed in the unit setting; stored in pounds and degrees Celsius; 0 clears.
    void updateWeightWithValue(float value);
    void updateTemperatureWithValue(float value);
    void numericKeyboardViewWillShow(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewWillHide(MNNumericKeyboardView& panel) override;

    void lifestyleNoteChanged();
    void cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // The row at a table position, if any.
    std::optional<Row> rowAt(ui::IndexPath indexPath) const;

private:
    std::optional<int> sectionIndex(const std::string& title) const;
    std::shared_ptr<ui::TableViewCell> pillCell(ui::TableView& table, std::size_t index);
    ui::IndexPath editedPath(long tag) const;
    void reloadSection(const std::string& title, ui::TableViewRowAnimation animation);

    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_;
    bool ttcMode_ = false;
    std::function<bool()> saveNoteHandler_;
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<MNPill> visiblePills_ = MNPill::allVisiblePills();
    double viewBottomInset_ = 0;
    std::shared_ptr<MNNumericKeyboardView> keypad_;
    std::vector<foundation::ObserverToken> observers_;
};
