#pragma once
// The older day-note tab with the weight and the temperature of a day, typed on a keypad of its
// own, the fertility signs with the editor they open, and the pill switches with the pill list.
// It writes into the host's note at once and never saves: the host does.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "health/CervicalMucusViewController.h"
#include "health/MNPillsViewController.h"
#include "model/MNPill.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/DayNoteTab.h"

class OtherViewController : public ui::ViewController,
                            public DayNoteTab,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public MNPillsViewControllerDelegate,
                            public CervicalMucusViewControllerDelegate {
public:
    // The keypad's keys: the digits carry their digit, then these.
    static constexpr long kDeleteKeyTag = 10;
    static constexpr long kDecimalPointKeyTag = 11;
    // Each pill switch carries its pill's key plus this.
    static constexpr long kPillTagOffset = 500;
    static constexpr double kKeypadBarHeight = 44;
    static constexpr double kKeyHeight = 52;

    explicit OtherViewController(std::string interfaceFile = "OtherViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    // The screen whose navigation item gets the "Back" button before a push (the host).
    ui::NavigationItem* navItem() const;
    void setNavItemOwner(ui::ViewController* host) { navItemOwner_ = host; }
    const std::shared_ptr<OvulatedTodayFlag>& isOvulationToday() const { return isOvulationToday_; }
    void setIsOvulationToday(std::shared_ptr<OvulatedTodayFlag> flag) { isOvulationToday_ = std::move(flag); }
    const foundation::OptionalDate& todayDate() const { return todayDate_; }
    void setTodayDate(foundation::OptionalDate date) { todayDate_ = date; }
    bool ttcMode() const { return ttcMode_; }
    void setTtcMode(bool on) { ttcMode_ = on; }
    const std::vector<MNPill>& visiblePills() const { return visiblePills_; }

    ui::TableView* otherTableView() const { return otherTableView_.get(); }
    ui::View* customKeyboard() const { return customKeyboard_.get(); }
    ui::BarButtonItem* doneBarButtonItem() const { return doneBarButtonItem_.get(); }
    ui::Button* chartShortCutButton() const { return chartShortCutButton_.get(); }
    ui::Button* chartShortCutButton2() const { return chartShortCutButton2_.get(); }
    ui::Button* settingsButton() const { return settingsButton_.get(); }
    // The keypad's key with a tag (null before the view loads).
    ui::Button* key(long tag) const;
    ui::Label* weightLabel() const { return weightLabel_.get(); }
    ui::Label* tempLabel() const { return tempLabel_.get(); }
    bool isEdited() const { return isEdited_; }
    // The row the keypad edits: 0 weight, 1 temperature, -1 none.
    int selectedRow() const { return selectedRow_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Reloads the pills and the table once the view is loaded.
    void updateUI() override;

    void loadVisiblePills();
    void shortCutToCharts();
    void loadSettings();
    std::shared_ptr<CervicalMucusViewController> cervicalMucusViewController();
    std::shared_ptr<MNPillsViewController> pillsViewController();
    void loadFertilityVC();
    void loadPillsVC();
    void addRemovePill(ui::Switch& sender);

    // ---- Keypad ----
    void showCustomKeyboard();
    void hideCustomKeyboard();
    // The action of every key.
    void enteredCode(ui::Button& sender);
    // Done: the row is left and the keypad goes.
    void saveKeyboardInput();
    // Writes the label being typed into the note.
    void labelTextIsChanged();

    void pillDidUpdate();
    void pillDidRemove(const foundation::Notification& notification);
    void didDismiss() override;
    void cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void buildKeypad(double width);
    void buildShortcuts(double width);
    std::shared_ptr<ui::TableViewCell> valueCell(ui::TableView& table, bool weight);
    std::shared_ptr<ui::TableViewCell> fertilityCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> pillCell(ui::TableView& table, std::size_t index);
    std::string weightText() const;
    std::string temperatureText() const;

    std::string interfaceFile_;
    ui::Weak<ui::ViewController> navItemOwner_;
    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_;
    foundation::OptionalDate todayDate_;
    bool ttcMode_ = false;
    std::vector<MNPill> visiblePills_;
    bool isEdited_ = false;
    int selectedRow_ = 0;

    std::shared_ptr<ui::TableView> otherTableView_;
    std::shared_ptr<ui::View> customKeyboard_;
    std::shared_ptr<ui::Toolbar> keypadBar_;
    std::shared_ptr<ui::BarButtonItem> doneBarButtonItem_;
    std::array<std::shared_ptr<ui::Button>, 12> keys_;
    std::shared_ptr<ui::Button> chartShortCutButton_, chartShortCutButton2_, settingsButton_;
    std::shared_ptr<ui::Label> weightLabel_, tempLabel_;
    std::vector<foundation::ObserverToken> observers_;
};
