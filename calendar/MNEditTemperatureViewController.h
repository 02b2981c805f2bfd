/*
 * Makes one object the receiver of the messages from its table, keypad and time panel, so every
 * edit ends in the same note. An owner hands over the note and the delegate; neither is owned
 * here. Setting a note only stores the pointer, so rows that are already shown keep their old
 * content until the table reloads.
 */
#pragma once
// Edits a recorded basal temperature of the day note: its value (keypad), the time it was taken
// (time panel) and whether it is disregarded. Writes into the editor's note in memory.

#include <memory>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"
#include "views/MNNumericKeyboardView.h"

// Names are enough here, as the header uses both types only by pointer or reference before the
// screen's own definition.
class MNNote2;
class MNEditTemperatureViewController;

// The message has an empty body, so a delegate may leave it out.
class MNEditTemperatureViewControllerDelegate : public virtual ui::Object {
public:
    // The temperature's value changed on the screen.
    virtual void editTemperatureViewControllerDidUpdate(MNEditTemperatureViewController&) {}
};

class MNEditTemperatureViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public MNNumericKeyboardViewDelegate,
                                        public MNDatePickerViewDelegate {
public:
    // Marks the switch when its cell is built; switchValueChanged ignores a switch with any other
    // tag.
    static constexpr long kDisregardSwitchTag = 300;

    explicit MNEditTemperatureViewController(std::string interfaceFile = "MNEditTemperatureViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    MNNote2* note() const { return note_; }
    // The note must outlive its use here, or be replaced by null first. Null is allowed.
    void setNote(MNNote2* note) { note_ = note; }
    MNEditTemperatureViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNEditTemperatureViewControllerDelegate> delegate) { delegate_ = delegate; }
    // True from the first keypad message on; changes to the time or the switch do not count.
    bool didUpdateTemperature() const { return didUpdateTemperature_; }
    // Calls view() before the dereference because tableView_ is empty until loadView has filled
    // it.
    ui::TableView& tableView() { view(); return *tableView_; }

    void loadTemperaturePicker();
    void showDatePicker();
    void updateTemperatureWithValue(float value);
    void switchValueChanged(ui::Switch& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;

private:
    std::string interfaceFile_;
    MNNote2* note_ = nullptr;
    ui::Weak<MNEditTemperatureViewControllerDelegate> delegate_;
    // Nothing sets this back to false, so use a new screen for a fresh start.
    bool didUpdateTemperature_ = false;
    double viewBottomInset_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
};
