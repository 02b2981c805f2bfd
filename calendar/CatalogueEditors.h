#pragma once
// The symptom and mood catalogue screens, twins told apart by a catalogue description: a list
// that shows or hides each standard entry and leads to the custom ones, and an editor that
// creates, changes or deletes one custom entry (name, shown or hidden, icon).
//
// Every write is reported: a failed save keeps the editor open with "The change could not be
// saved.", a failed show/hide turns the switch back, and a deletion takes the entry off every
// note and out of the catalogue together or not at all ("The entry could not be deleted.").
// Only what was written is announced.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/ButtonData.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

// What differs between the symptom and the mood screens.
struct SymptomCatalogue {
    using Entry = Symptom;
    static constexpr const char* listTitle = "Symptoms";
    static constexpr const char* customHeader = "Custom Symptoms";
    static constexpr const char* addRow = "Add New Symptom";
    static constexpr const char* customCellID = "CustomSymptomDefaultID";
    static constexpr const char* standardCellID = "StandardSymptomDefaultID";
    static constexpr const char* editTitle = "Edit Symptom";
    static constexpr const char* placeholder = "Enter Symptom Name";
    static constexpr bool capitalises = true;
    static constexpr int iconCount = 29;
    static constexpr double iconsHeight = 430;
    static constexpr const char* iconTitleFormat = "symptom%02d-";  // also the stored image name
    static constexpr const char* iconImageFormat = "symptom%02d";
    static constexpr const char* showRow = "Show Symptom";
    static constexpr const char* iconsHeader = "Choose symptom icon";
    static constexpr const char* deleteRow = "Delete Symptom";
    static constexpr const char* nameCellID = "SymptomNameID";
    static constexpr const char* switchCellID = "ShowSymptomSwitchID";
    static constexpr const char* iconsCellID = "symptomIconsID";
    static constexpr const char* deleteCellID = "deleteSymptomID";
    static constexpr const char* duplicateTitle = "Symptom with the same name already exists.";
    static constexpr bool localizesDeleteButtons = true;
    static constexpr const char* updateNotification = "MNSymptomDidUpdate";
    static constexpr const char* removeNotification = "MNCustomSymptomDidRemove";
    static constexpr const char* removeKey = "symptomIDKey";

    static std::vector<Symptom> standardEntries() { return Symptom::allStandardSymptoms(); }
    static std::vector<Symptom> customEntries() { return Symptom::allCustomSymptoms(); }
    static std::optional<Symptom> entryWithName(const std::string& name) { return Symptom::symptomWithName(name); }
    static void preload() { Symptom::preload(); }
    // The standard row's text ("Flow Notes" reads "Flow").
    static std::string standardRowText(const Symptom& entry);
    static void fillCustom(Symptom& entry, int icon);
    static std::string iconPicture(int icon, bool pressed);
};

struct MoodCatalogue {
    using Entry = Mood;
    static constexpr const char* listTitle = "Moods";
    static constexpr const char* customHeader = "Custom Moods";
    static constexpr const char* addRow = "Add New Mood";
    static constexpr const char* customCellID = "CustomMoodDefaultID";
    static constexpr const char* standardCellID = "StandardMoodDefaultID";
    static constexpr const char* editTitle = "Edit Mood";
    static constexpr const char* placeholder = "Enter Mood Name";
    static constexpr bool capitalises = false;
    static constexpr int iconCount = 14;
    static constexpr double iconsHeight = 220;
    static constexpr const char* iconTitleFormat = "mood%02d";
    static constexpr const char* iconImageFormat = "moods/mood%02d";
    static constexpr const char* showRow = "Show Mood";
    static constexpr const char* iconsHeader = "Choose mood icon";
    static constexpr const char* deleteRow = "Delete Mood";
    static constexpr const char* nameCellID = "MoodNameID";
    static constexpr const char* switchCellID = "ShowMoodSwitchID";
    static constexpr const char* iconsCellID = "moodIconsID";
    static constexpr const char* deleteCellID = "deleteMoodID";
    static constexpr const char* duplicateTitle = "Mood with the same name already exists.";
    static constexpr bool localizesDeleteButtons = false;
    static constexpr const char* updateNotification = "MNMoodDidUpdate";
    static constexpr const char* removeNotification = "CustomMoodDidRemove";
    static constexpr const char* removeKey = "moodIDKey";

    static std::vector<Mood> standardEntries() { return Mood::allStandardMoods(); }
    static std::vector<Mood> customEntries() { return Mood::allCustomMoods(); }
    static std::optional<Mood> entryWithName(const std::string& name) { return Mood::moodWithName(name); }
    static void preload() { Mood::preload(); }
    static std::string standardRowText(const Mood& entry);
    static void fillCustom(Mood& entry, int icon);
    static std::string iconPicture(int icon, bool pressed);
};

// The text of an icon (its title, and the stored picture name) for its number.
std::string catalogueIconTitle(const char* format, int icon);

template <class Catalogue>
class CatalogueListViewController : public ui::TableViewController {
public:
    using Entry = typename Catalogue::Entry;
    static constexpr long kSwitchTag = 30;

    explicit CatalogueListViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    const std::vector<Entry>& standardEntries() const { return standard_; }
    const std::vector<Entry>& customEntries() const { return custom_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateDataAndUI();
    // Opens the editor for a custom entry, or for a new one (nullptr).
    void loadAddEdit(const Entry* entry);
    void hideShowItem(ui::Switch& sender);

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::vector<Entry> standard_, custom_;
};

template <class Catalogue>
class CustomEntryEditorViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::TextFieldDelegate,
                                        public ui::AlertViewDelegate {
public:
    using Entry = typename Catalogue::Entry;
    static constexpr int kDeleteAlertTag = 500;

    explicit CustomEntryEditorViewController(std::string interfaceFile);

    const std::string& interfaceFile() const { return interfaceFile_; }
    // The record edited (the list's entry as it was opened); none when adding. It changes only
    // when Save succeeds.
    const std::optional<Entry>& entryCopy() const { return entry_; }
    void setEntryCopy(std::optional<Entry> entry) { entry_ = std::move(entry); }
    ButtonData* selectedButton() const { return selectedButton_.get(); }
    ui::TextField& nameField() { return *nameField_; }
    ui::Switch& showSwitch() { return *showSwitch_; }
    ui::View* iconsContainerView() const { return iconsContainerView_.get(); }
    const std::vector<std::shared_ptr<ButtonData>>& iconButtons() const { return icons_; }
    ui::TableView* tableView() const { return tableView_.get(); }

    void save();
    void selectIcon(ui::Control& sender);
    void showDeleteAlert();
    void changeSaveStatus();
    void hideKeyboard();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override { return entry_ ? 3 : 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) override;
    bool shouldReturn(ui::TextField&) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void buildIcons();
    void deleteEntry();
    void willShowKeyboard(const foundation::Notification& n);

    std::string interfaceFile_;
    std::optional<Entry> entry_;
    std::shared_ptr<ButtonData> selectedButton_;
    std::shared_ptr<ui::TextField> nameField_;
    std::shared_ptr<ui::Switch> showSwitch_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> iconsContainerView_;
    std::shared_ptr<ui::Toolbar> doneToolBar_;
    std::vector<std::shared_ptr<ButtonData>> icons_;
    foundation::ObserverToken showObserver_, hideObserver_;
    // From the tap on Delete until the store answers.
    bool deleting_ = false;
};

extern template class CatalogueListViewController<SymptomCatalogue>;
extern template class CatalogueListViewController<MoodCatalogue>;
extern template class CustomEntryEditorViewController<SymptomCatalogue>;
extern template class CustomEntryEditorViewController<MoodCatalogue>;
