/*
 * One object serves as screen, table data source, table delegate and delegate of the three entry
 * panels, so panel messages change its members directly. Callers hand over a pregnancy, present
 * the screen, and save() writes the result back. The public load, unload and update methods are
 * the same steps that row taps and panel messages run. A panel pointer is set while its panel is
 * in use and null otherwise, and that is how the code tells what is open.
 */
#pragma once
// The delivery form: the baby's birthday, name, gender, weight, height and a note. It ends the
// running pregnancy or edits the delivery of an ended one. Weight and height are kept in pounds
// and inches and entered in the user's weight unit (centimetres go with kilograms).

#include <cstdint>
#include <memory>
#include <string>

#include "model/Period.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNValuePickerView.h"

class MNPregnancyDeliveryViewController : public ui::ViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public MNDatePickerViewDelegate,
                                          public MNNumericKeyboardViewDelegate,
                                          public MNValuePickerViewDelegate {
public:
    // Weight and height share one keypad member and one set of messages; these tags tell which
    // value is being typed.
    static constexpr long kWeightKeypadTag = 1000;
    static constexpr long kHeightKeypadTag = 1001;
    // Bounds both the list of pounds rows and the row selection, so the two cannot drift apart.
    static constexpr int kMaxPickerPounds = 25;
    static constexpr double kPanelAnimationDuration = 0.3;

    explicit MNPregnancyDeliveryViewController(std::string interfaceFile = "MNPregnancyDeliveryViewController");
    ~MNPregnancyDeliveryViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    const Period& pregnancy() const { return pregnancy_; }
    // Call this before the view loads. viewDidLoad() reads the pregnancy once to fill the form,
    // and a later change would not refresh the fields.
    void setPregnancy(const Period& pregnancy) { pregnancy_ = pregnancy; }
    const foundation::OptionalDate& deliveryDate() const { return deliveryDate_; }
    double babyWeight() const { return babyWeight_; }
    double babyHeight() const { return babyHeight_; }
    std::int32_t babyWeightPounds() const { return babyWeightPounds_; }
    std::int32_t babyWeightOunces() const { return babyWeightOunces_; }
    ui::TextField& nameTextField() { return *nameTextField_; }
    ui::SegmentedControl& genderControl() { return *genderControl_; }
    ui::TextView& noteTextView() { return *noteTextView_; }
    // Asks for the view first, which loads it if needed, because the table does not exist before
    // loadView(). The pregnancy should therefore be set before this is used.
    ui::TableView& tableView() { view(); return *tableView_; }
    MNDatePickerView* datePickerView() const { return datePickerView_.get(); }
    MNNumericKeyboardView* numericKeyboardView() const { return numericKeyboardView_.get(); }
    MNValuePickerView* weightValuePickerView() const { return weightValuePickerView_.get(); }
    // Null before the view is loaded, and in companion mode throughout.
    ui::BarButtonItem* saveButton() const { return saveButton_.get(); }

    void save();
    void loadDatePicker();
    // The unload methods do nothing when their panel is not open, so they can be called without a
    // check.
    void unloadDatePicker();
    void loadWeightPicker();
    void loadWeightKgPicker();
    void loadWeightPoundsOuncesPicker();
    void unloadWeightPoundsOuncesPicker();
    void loadHeightPicker();
    // The text must already be in the user's unit, and the tag must be one of the two keypad tags.
    void loadNumericKeyboardViewWithStringValue(const std::string& value, long tag);
    void unloadNumericKeyboard();
    void updateDeliveryDateTo(foundation::Date date);
    // Takes the user's unit, unlike babyWeight(), which returns pounds. The row is not redrawn
    // here; callers do that.
    void updateWeightWithValue(float value);
    void updateHeightWithValue(float value);
    // The picker rows for a weight in pounds: ounces that round to 16 carry into the pounds, and
    // a weight beyond the last pounds row selects that row.
    static void pickerRowsForWeight(double pounds, int* poundsRow, int* ouncesRow);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // Must equal the number of entries in the Row enum of the implementation.
    int numberOfRows(ui::TableView&, int section) override { return 6; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidUpdateToDate(MNDatePickerView& panel, foundation::Date date) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;
    void datePickerViewWillShow(MNDatePickerView& panel) override;
    void datePickerViewWillHide(MNDatePickerView& panel) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex, int forComponent) override;
    void valuePickerViewDidFinish(MNValuePickerView& panel) override;
    void valuePickerViewWillShow(MNValuePickerView& panel) override;
    void valuePickerViewViewWillHide(MNValuePickerView& panel) override;
    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewWillShow(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewWillHide(MNNumericKeyboardView& panel) override;

private:
    static bool kilograms();
    std::string weightText() const;
    std::string heightText() const;
    void endTextEditing();
    void shrinkTableForPanel(double panelHeight, int rowToShow);
    void restoreTableHeight();
    void willShowKeyboard(const foundation::Notification& n);
    void willHideKeyboard(const foundation::Notification& n);

    std::string interfaceFile_;
    Period pregnancy_;
    // Empty until a birthday is known, and save() does nothing while it is empty.
    foundation::OptionalDate deliveryDate_;
    // Pounds, with 0 for not entered; the height below follows the same rule in inches.
    double babyWeight_ = 0;
    double babyHeight_ = 0;
    // The wheel positions behind the pounds and ounces picker. They are set when it opens and when
    // a row is picked, so a weight typed in kilograms does not update them; read babyWeight_ for
    // the actual value.
    std::int32_t babyWeightPounds_ = 0;
    std::int32_t babyWeightOunces_ = 0;
    // Created in the constructor and then shared with the table cells that display them.
    std::shared_ptr<ui::TextField> nameTextField_;
    std::shared_ptr<ui::SegmentedControl> genderControl_;
    std::shared_ptr<ui::TextView> noteTextView_;
    // Null until loadView() has run, which the destructor and the keyboard handlers allow for.
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<MNDatePickerView> datePickerView_;
    std::shared_ptr<MNNumericKeyboardView> numericKeyboardView_;
    std::shared_ptr<MNValuePickerView> weightValuePickerView_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    double viewBottomInset_ = 0;
    foundation::ObserverToken keyboardShowObserver_;
    foundation::ObserverToken keyboardHideObserver_;
};
