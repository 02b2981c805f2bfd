/*
 * Declares the table screen that takes the partner's address. It acts as the text field's delegate
 * to keep the Next button in step with the typing, and its own methods supply the single row and
 * the footer.
 */
#pragma once
#include <memory>

#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

// First step of an invitation: the partner's e-mail address, sent as typed (the service
// judges it).
class DataShareInviteEmailTableViewController : public ui::TableViewController, public ui::TextFieldDelegate {
public:
    // Delay between an edit and the button check in shouldChangeCharacters(); it has to be long
    // enough for the field to have taken the edit.
    static constexpr double kEnableDelay = 0.4;

    explicit DataShareInviteEmailTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    // Null until viewDidLoad() has run. The methods that read the field do not test for that, so
    // the view has to be loaded before next() or cellForRow().
    ui::TextField* emailTextField() const { return emailTextField_.get(); }
    ui::BarButtonItem* nextItem() const { return nextItem_.get(); }
    std::shared_ptr<ui::View> footerView();

    void next();
    void loadDataShareInviteNamesVC();
    void enableDisableRightBarItem();

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

private:
    // Shared by this screen and the cell that shows it, so the typed text outlasts the cell.
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::BarButtonItem> nextItem_;
    std::shared_ptr<ui::View> footerView_;
};
