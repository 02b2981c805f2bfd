#pragma once
// "Move Crosshairs": the user types the coverline and picks the ovulation day of one cycle;
// Save hands both to the TTC updater, which stores the cycle's new ovulation record.

#include <memory>
#include <optional>

#include "model/MNOvulation.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewController.h"
#include "views/MNDatePickerView.h"
#include "views/MNNumericKeyboardView.h"

class TTCMoveCoverlineTableViewController;

class TTCMoveCoverlineTableViewControllerDelegate : public virtual ui::Object {
public:
    // After the crosshairs were handed to the updater.
    virtual void ttcMoveCoverlineTableViewControllerDidUpdate(TTCMoveCoverlineTableViewController& screen) {}
};

class TTCMoveCoverlineTableViewController : public ui::TableViewController,
                                            public MNNumericKeyboardViewDelegate,
                                            public MNDatePickerViewDelegate {
public:
    explicit TTCMoveCoverlineTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    const std::optional<MNOvulation>& ovulation() const { return ovulation_; }
    // Keeps the record and starts the values from it.
    void setOvulation(std::optional<MNOvulation> ovulation);
    void setDelegate(ui::Weak<TTCMoveCoverlineTableViewControllerDelegate> delegate) { delegate_ = delegate; }

    // Degrees Celsius; 0 is no coverline.
    float temperature() const { return temperature_; }
    const foundation::OptionalDate& currentDate() const { return currentDate_; }
    const foundation::OptionalDate& minimumDate() const { return minimumDate_; }
    const foundation::OptionalDate& maximumDate() const { return maximumDate_; }
    bool showingModalControl() const { return showingModalControl_ != 0; }
    // The panel on screen, if any.
    MNNumericKeyboardView* keyboard() const { return keyboard_.get(); }
    MNDatePickerView* datePanel() const { return datePanel_.get(); }

    // "Save".
    void save();
    void moveOvuation();
    void loadTemperaturePicker();
    void showDatePicker();
    // A typed value in the display unit.
    void updateTemperatureWithValue(float value);

    // Row texts.
    static std::string coverlineTitle();
    std::string coverlineValueText() const;
    std::string ovulationValueText() const;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override { return !showingModalControl(); }
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;

private:
    static bool showsFahrenheit();
    // An answer stored meanwhile shows, unless the person has changed a row or a panel is up.
    void followStoredOvulation();

    std::optional<MNOvulation> ovulation_;
    float temperature_ = 0;
    foundation::OptionalDate currentDate_;
    foundation::OptionalDate minimumDate_;
    foundation::OptionalDate maximumDate_;
    float showingModalControl_ = 0;
    float viewBottomInset_ = 0;
    std::shared_ptr<MNNumericKeyboardView> keyboard_;
    std::shared_ptr<MNDatePickerView> datePanel_;
    ui::Weak<TTCMoveCoverlineTableViewControllerDelegate> delegate_;
    bool changed_ = false; // the person typed a coverline or picked a day
    foundation::ObserverToken ovulationsObserver_;
};
