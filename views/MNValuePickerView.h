#pragma once
// The slide-up value panel: one column of texts (single mode) or several (multiple mode) under
// a top bar with Done.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "views/MNSlideUpPanel.h"

class MNValuePickerView;

// Every message is optional.
class MNValuePickerViewDelegate : public virtual ui::Object {
public:
    // Single mode: the user settled the picker on a row (read back from column 0).
    virtual void valuePickerView(MNValuePickerView& panel, int didSelectIndex) {}
    // Multiple mode: the user settled a column on a row.
    virtual void valuePickerView(MNValuePickerView& panel, int didSelectIndex, int forComponent) {}
    // Done tapped; the panel then hides. No selection is reported with it.
    virtual void valuePickerViewDidFinish(MNValuePickerView& panel) {}
    virtual void valuePickerViewWillShow(MNValuePickerView& panel) {}
    virtual void valuePickerViewViewWillHide(MNValuePickerView& panel) {}
};

class MNValuePickerView : public MNSlideUpPanel, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr double kHeight = 261;

    // Single mode, the row selected in column 0.
    MNValuePickerView(std::vector<std::string> values, int selectedIndex, ui::Weak<MNValuePickerViewDelegate> delegate);
    // Multiple mode, column i on the row of the i-th number.
    MNValuePickerView(std::vector<std::vector<std::string>> values, const std::vector<int>& selectedIndices,
                      ui::Weak<MNValuePickerViewDelegate> delegate);

    ui::PickerView& pickerView() { return *picker_; }
    // The texts by column (one column in single mode).
    const std::vector<std::vector<std::string>>& values() const { return values_; }
    bool multiMode() const { return multiMode_; }
    const std::string& context() const { return context_; }
    void setContext(const std::string& context) { context_ = context; }
    MNValuePickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNValuePickerViewDelegate> delegate) { delegate_ = delegate; }
    ui::Button& doneButton() { return *doneButton_; }

    // Done.
    void save();

    int numberOfComponents(ui::PickerView&) override;
    int numberOfRows(ui::PickerView&, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

protected:
    ui::Button* returnButton() const override { return doneButton_.get(); }
    void sendWillShow() override;
    void sendWillHide() override;

private:
    MNValuePickerView(std::vector<std::vector<std::string>> values, bool multiMode);

    std::vector<std::vector<std::string>> values_;
    bool multiMode_;
    std::string context_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ui::Button> doneButton_;
    ui::Weak<MNValuePickerViewDelegate> delegate_;
};
