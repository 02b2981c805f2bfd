/*
 * Builds a small application entirely in code, without stored layouts. LaunchDemonstration
 * installs a delegate, whose launch callback makes the window and puts a navigation controller
 * over a grouped table. Selecting a row of that table either shows an alert, whose answer comes
 * back through a delegate call, or pushes one of three further screens. The table keeps its state
 * in members of its controller and not in the cells, so a cell is filled from them each time it is
 * asked for. The day-note screen is the one that reaches real data: it opens the store if needed
 * and writes a note back on request.
 */
#include "app/DemoScreen.h"

#include "calendar/OtherViewController.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BarItems.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace host {
namespace {

using namespace ui;

class DetailViewController : public ViewController {
public:
    void viewDidLoad() override {
        setTitle("Details");
        auto v = view();
        v->setBackgroundColor(Color::groupTableBackground());
        auto label = std::make_shared<Label>(Rect{20, 90, 335, 24}, "This screen was pushed.");
        label->setTextAlignment(TextAlignment::Center);
        v->addSubview(label);
        auto field = std::make_shared<TextField>(Rect{20, 130, 335, 36});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setPlaceholder("Your name");
        field->setBackgroundColor(Color::whiteColor());
        v->addSubview(field);
        auto segments = std::make_shared<SegmentedControl>(Rect{20, 186, 335, 29}, std::vector<std::string>{"Day", "Week", "Month"});
        segments->setSelectedSegmentIndex(0);
        v->addSubview(segments);
        // A long press answers in the label itself.
        auto hold = std::make_shared<Label>(Rect{20, 235, 335, 24}, "Hold here");
        // As in UIKit, where a label ignores touches by default, the recognizer below depends on
        // this.
        hold->setUserInteractionEnabled(true);
        // The handler ends up with a recognizer given to this same label, so a shared pointer
        // captured in it could keep the label alive through itself. The weak one is checked before
        // each use.
        Weak<Label> weak(hold.get());
        hold->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([weak](GestureRecognizer& g) {
            // A long press goes through several states; acting on Began changes the text while the
            // finger is still down.
            if (auto* label = weak.get(); label && g.state() == GestureRecognizer::State::Began) label->setText("Held");
        }));
        v->addSubview(hold);
    }
};

// A two-column picker and a date picker; the dump shows what they are turned to.
class PickersViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
public:
    void viewDidLoad() override {
        setTitle("Pickers");
        auto v = view();
        v->setBackgroundColor(Color::whiteColor());
        auto picker = std::make_shared<PickerView>(Rect{0, 74, 375, PickerView::kHeight});
        picker->setDataSource(this);
        picker->setDelegate(this);
        v->addSubview(picker);
        auto date = std::make_shared<DatePicker>(Rect{0, 300, 375, PickerView::kHeight});
        date->setDatePickerMode(DatePickerMode::Date);
        v->addSubview(date);
    }
    int numberOfComponents(PickerView&) override { return 2; }
    // The three rows of column 0 must match the length of the array in titleForRow, which is
    // indexed without a check.
    int numberOfRows(PickerView&, int component) override { return component == 0 ? 3 : 7; }
    std::optional<std::string> titleForRow(PickerView&, int row, int component) override {
        static const char* const flows[] = {"Light", "Medium", "Heavy"};
        if (component == 0) return flows[row];
        // Column 1 counts from one: row 0 gives "1 day", row 6 gives "7 days".
        return std::to_string(row + 1) + (row == 0 ? " day" : " days");
    }
};

// The older day-note tab over today's note, which it edits in memory; "Save" stores the note.
// The store of the data folder is opened on first use.
class OtherTabHostViewController : public ViewController {
public:
    void viewDidLoad() override {
        setTitle("Other");
        auto& store = MNDataStore::defaultStore();
        if (store.status() != DataStoreStatusReady) {
            RegisterDefaultSettings();
            // The chain stops at the first step that fails, so updateData runs only on an account
            // that was opened and migrated.
            if (store.useAccount(0, false) && store.migrateDB()) store.updateData();
            // Work that opening the store queued on the main loop runs here, before the note is
            // looked up.
            foundation::RunLoop::main().runUntilIdle();
        }
        note_ = MNNote2::createNoteOrUseExistingOnDate(foundation::Clock::now());
        navigationItem().setRightBarButtonItem(BarButtonItem::make("Save", BarButtonItemStyle::Done, this,
                                                                   &OtherTabHostViewController::save));
        tab_ = std::make_shared<OtherViewController>();
        // The tab gets the address of the member, so what it edits is the same note that save()
        // stores. The note must therefore be assigned before this.
        tab_->setNote(&note_);
        tab_->setNavController(navigationController());
        tab_->setNavItemOwner(this);
        tab_->setIsOvulationToday(std::make_shared<OvulatedTodayFlag>());
        // Taken from the note and not from a second clock reading, so the tab's day and the note's
        // cannot differ.
        tab_->setTodayDate(note_.date());
        addChildViewController(tab_);
        // Asking for the tab's view may load it, which is why its note, navigation and date are
        // set first.
        view()->addSubview(tab_->view());
    }
    void viewWillLayoutSubviews() override {
        const Rect b = view()->bounds();
        const double top = topLayoutGuideLength();
        // The tab fills what is left under the bars: with bounds of 375 by 667 and a guide of 64,
        // its frame is {0, 64, 375, 603}.
        tab_->view()->setFrame({0, top, b.width, b.height - top});
    }

private:
    // A failed save leaves the screen open with the edits still in note_, so the person can try
    // again; a successful one goes back to the table.
    void save() {
        if (!note_.save()) {
            ShowAlert("", "The note could not be saved.");
            return;
        }
        // Popping may release this controller, so nothing of it is used afterwards.
        if (auto* nav = navigationController()) nav->popViewController(true);
    }

    MNNote2 note_;
    std::shared_ptr<OtherViewController> tab_;
};

// The section numbers (0 settings, 1 screens, 2 fruit) are repeated in the row counts, titles,
// cells and selection below, so a new section or row has to be added in each of them.
class DemoViewController : public TableViewController, public AlertViewDelegate {
public:
    DemoViewController() : TableViewController(TableViewStyle::Grouped) {}

    void viewDidLoad() override { setTitle("Menolia"); }

    int numberOfSections(TableView&) override { return 3; }
    int numberOfRows(TableView&, int section) override {
        return section == 2 ? static_cast<int>(items_.size()) : section == 1 ? 3 : 2;
    }
    std::optional<std::string> titleForHeader(TableView&, int section) override {
        return section == 0 ? "Settings" : section == 1 ? "Screens" : "Fruit";
    }
    // The fruit rows are deleted by a swipe; they make the table taller than the screen.
    bool canEditRow(TableView&, IndexPath ip) override { return ip.section == 2; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath ip) override {
        if (style != TableViewCellEditingStyle::Delete || ip.section != 2) return;
        // The data shrinks before the table is told, since numberOfRows must already give the new
        // count when the row goes. Deleting row 2 at first removes "Cherry", moves "Fig" to row 2
        // and leaves seven rows.
        items_.erase(items_.begin() + ip.row);
        table.deleteRows({ip}, TableViewRowAnimation::Automatic);
    }
    std::optional<std::string> titleForFooter(TableView&, int section) override {
        if (section == 1) return "The demonstration screen of the headless runner.";
        return std::nullopt;
    }

    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        if (ip.section == 0 && ip.row == 0) {
            auto cell = table.dequeueReusableCell("SwitchCell");
            if (!cell) {
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "SwitchCell");
                auto sw = std::make_shared<Switch>();
                // The target is added only when the cell is made; adding it on reuse too would
                // register it again each time.
                sw->addTarget(this, &DemoViewController::remindersChanged, ControlEvent::ValueChanged);
                cell->setAccessoryView(sw);
                cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            }
            cell->textLabel()->setText("Reminders");
            // The cast holds because cells with this identifier are made only above, with a Switch
            // as accessory. The position is set on reuse as well, from the member that
            // remindersChanged keeps.
            static_cast<Switch&>(*cell->accessoryView()).setOn(reminders_);
            return cell;
        }
        // These cells are shared by all three sections, so each branch sets text, detail and
        // accessory, even to empty or None. Otherwise a fruit row could show the arrow of a reused
        // "Details" row.
        auto cell = table.dequeueReusableCell("ValueCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "ValueCell");
        if (ip.section == 0) {
            cell->textLabel()->setText("Show Alert");
            cell->detailTextLabel()->setText(answer_);
            cell->setAccessoryType(TableViewCellAccessory::None);
        } else if (ip.section == 1) {
            cell->textLabel()->setText(ip.row == 0 ? "Details" : ip.row == 1 ? "Pickers" : "Other tab");
            cell->detailTextLabel()->setText("");
            cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        } else {
            cell->textLabel()->setText(items_[static_cast<size_t>(ip.row)]);
            cell->detailTextLabel()->setText("");
            cell->setAccessoryType(TableViewCellAccessory::None);
        }
        return cell;
    }

    // Fruit rows match no branch and are only deselected.
    void didSelectRow(TableView& table, IndexPath ip) override {
        table.deselectRow(ip, true);
        if (ip.section == 0 && ip.row == 1) {
            // show() does not give the answer here; it arrives later in clickedButtonAtIndex, as
            // this controller is the alert's delegate.
            auto alert = std::make_shared<AlertView>("Demo Alert", "Do you want to continue?", this, "Cancel",
                                                     std::vector<std::string>{"OK"});
            alert->show();
        } else if (ip.section == 1 && ip.row == 0) {
            navigationController()->pushViewController(std::make_shared<DetailViewController>(), true);
        } else if (ip.section == 1 && ip.row == 1) {
            navigationController()->pushViewController(std::make_shared<PickersViewController>(), true);
        } else if (ip.section == 1) {
            // Reached by the one row of the section left over, row 2.
            navigationController()->pushViewController(std::make_shared<OtherTabHostViewController>(), true);
        }
    }

    void clickedButtonAtIndex(AlertView& alert, int index) override {
        // The button's title is kept whichever button it was, "Cancel" included; the reload then
        // makes cellForRow show it beside "Show Alert".
        answer_ = alert.buttonTitle(index);
        tableView()->reloadData();
    }

private:
    void remindersChanged(Switch& sw) { reminders_ = sw.isOn(); }

    bool reminders_ = true;
    // Empty until an alert has been answered, so the row shows no detail at first.
    std::string answer_;
    std::vector<std::string> items_{"Apple", "Banana", "Cherry", "Fig", "Grape", "Lemon", "Mango", "Pear"};
};

class DemoDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const nlohmann::json&) override {
        window_ = std::make_shared<Window>();
        window_->setRootViewController(std::make_shared<NavigationController>(std::make_shared<DemoViewController>()));
        window_->makeKeyAndVisible();
        return true;
    }

private:
    // Keeps the window alive after didFinishLaunching has returned.
    std::shared_ptr<Window> window_;
};

} // namespace

void LaunchDemonstration(const nlohmann::json& launchOptions) {
    // The delegate has to be in place before launch, which calls it to build the window.
    Application::shared().setDelegate(std::make_shared<DemoDelegate>());
    Application::shared().launch(launchOptions);
}

} // namespace host
