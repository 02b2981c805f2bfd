/*
 * Holds the state of a name form and the callback that reports it. The owner sets the mode, the
 * starting names and a delegate, shows the screen, and reads the names back through the getters
 * during the callback. The strings carry names in and out, while the text fields hold what is
 * being typed; the two meet only when the view loads and when it disappears.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNEditProfileNameViewController;

class MNEditProfileNameViewControllerDelegate : public virtual ui::Object {
public:
    // Called after the names were copied from the fields, so the getters of the passed controller
    // already give the typed text.
    virtual void editProfileNameViewControllerDidFinish(MNEditProfileNameViewController&) = 0;
};

// Where the user types a name. For the partner profile (`forCompanionProfile`) one "Name"
// field; otherwise "First Name" and "Last Name". There is no save button: the typed text is
// taken and reported whenever the screen is about to go, the back button included.
class MNEditProfileNameViewController : public ui::TableViewController {
public:
    explicit MNEditProfileNameViewController(std::string interfaceFile = "MNEditProfileNameViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::string& companionName() const { return companionName_; }
    // Read when the view loads; a later call does not reach the field.
    void setCompanionName(std::string name) { companionName_ = std::move(name); }
    bool forCompanionProfile() const { return forCompanionProfile_; }
    void setForCompanionProfile(bool on) { forCompanionProfile_ = on; }
    const std::string& firstName() const { return firstName_; }
    void setFirstName(std::string name) { firstName_ = std::move(name); }
    const std::string& lastName() const { return lastName_; }
    void setLastName(std::string name) { lastName_ = std::move(name); }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    MNEditProfileNameViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNEditProfileNameViewControllerDelegate> delegate) { delegate_ = delegate; }

    ui::TextField* firstNameField() const { return firstNameField_.get(); }
    // Null until viewDidLoad, and for a partner profile afterwards too.
    ui::TextField* lastNameField() const { return lastNameField_.get(); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    int numberOfSections(ui::TableView&) override { return forCompanionProfile_ ? 1 : 2; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Returning nothing refuses the selection, as the rows only carry text fields.
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override { return std::nullopt; }

private:
    std::shared_ptr<ui::TextField> makeField(const std::string& text, bool required) const;

    std::string interfaceFile_;
    std::string companionName_;
    bool forCompanionProfile_ = false;
    std::string firstName_;
    std::string lastName_;
    std::shared_ptr<ui::View> footerView_;
    // Weak, so the controller does not keep its delegate alive; viewWillDisappear checks it before
    // use.
    ui::Weak<MNEditProfileNameViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TextField> firstNameField_;
    std::shared_ptr<ui::TextField> lastNameField_;
};
