/*
 * Holds the state of a request form and declares the callbacks that feed it. The typed name lives
 * in the text field, while the MET value and its note come back together from a separate input
 * screen through a delegate call. The account setup screen reports back in the same way, either
 * finished or declined. The class is therefore table controller, text field delegate and delegate
 * of both screens at once, and its accessors expose the state for reading only.
 */
#pragma once
// Asks the service for a new catalogue exercise: its name, and optionally its MET value and
// where that comes from. Needs a signed-in account; the request is cancelled when the screen is
// left or the application goes to the background, and then leaves nothing on the screen.

#include <memory>
#include <optional>
#include <string>

#include "health/MNCustomExerciseRequestInputMetTableViewController.h"
#include "online/MNServiceTaskHolder.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNLoadingView;

class MNCustomExerciseRequestViewController : public ui::TableViewController,
                                              public ui::TextFieldDelegate,
                                              public MNCustomExerciseRequestInputMetTableViewControllerDelegate,
                                              public MNSettingsAccountSetupTableViewControllerDelegate {
public:
    static constexpr double kSubmitStatusDelay = 0.3;

    explicit MNCustomExerciseRequestViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}
    ~MNCustomExerciseRequestViewController() override;

    ui::TextField* nameTextField() const { return nameTextField_.get(); }
    double met() const { return met_; }
    // Absent and empty are different states here: the optional has no value until a note is set.
    const std::optional<std::string>& metNote() const { return metNote_; }
    const std::shared_ptr<MNServiceTask>& submitTask() const { return submitTask_.get(); }
    // A borrowed pointer: the screen's own shared pointer keeps the view alive, so do not store it
    // beyond the current use.
    MNLoadingView* loadingView() const { return loadingView_.get(); }
    bool canSubmitRequest() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    int numberOfSections(ui::TableView&) override { return 2; }
    // Two rows in the first section and one in the second. A change here has to be matched in
    // cellForRow, shouldHighlightRow and didSelectRow, which receive the same index paths.
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) override;

    void customExerciseRequestInputMetTableViewControllerDidSetMET(MNCustomExerciseRequestInputMetTableViewController&,
                                                                   double met, const std::string& note) override;
    void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) override;
    void settingsAccountSetupTableViewControllerDidDeclineInvitation(MNSettingsAccountSetupTableViewController&) override;

    void updateSubmitStatus();
    void submitRequest();
    void cancelAllNetworkRequests();
    void loadCustomExerciseInputMetVC();
    void loadSignInVC();

private:
    void removeLoadingView();

    std::shared_ptr<ui::TextField> nameTextField_;
    // Starts at 0, which is also what met() returns before the input screen has delivered a value.
    double met_ = 0;
    std::optional<std::string> metNote_;
    MNServiceTaskHolder submitTask_;
    std::shared_ptr<MNLoadingView> loadingView_;
    foundation::ObserverToken backgroundObserver_;
};
