#include "app/DemoScreen.h"

#include "platform/ui/AlertView.h"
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
    }
};

class DemoViewController : public TableViewController, public AlertViewDelegate {
public:
    DemoViewController() : TableViewController(TableViewStyle::Grouped) {}

    void viewDidLoad() override { setTitle("Menolia"); }

    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::optional<std::string> titleForHeader(TableView&, int section) override {
        return section == 0 ? "Settings" : "Screens";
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
                sw->addTarget(this, &DemoViewController::remindersChanged, ControlEvent::ValueChanged);
                cell->setAccessoryView(sw);
                cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            }
            cell->textLabel()->setText("Reminders");
            static_cast<Switch&>(*cell->accessoryView()).setOn(reminders_);
            return cell;
        }
        auto cell = table.dequeueReusableCell("ValueCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "ValueCell");
        if (ip.section == 0) {
            cell->textLabel()->setText("Show Alert");
            cell->detailTextLabel()->setText(answer_);
            cell->setAccessoryType(TableViewCellAccessory::None);
        } else {
            cell->textLabel()->setText("Details");
            cell->detailTextLabel()->setText("");
            cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        }
        return cell;
    }

    void didSelectRow(TableView& table, IndexPath ip) override {
        table.deselectRow(ip, true);
        if (ip.section == 0 && ip.row == 1) {
            auto alert = std::make_shared<AlertView>("Demo Alert", "Do you want to continue?", this, "Cancel",
                                                     std::vector<std::string>{"OK"});
            alert->show();
        } else if (ip.section == 1) {
            navigationController()->pushViewController(std::make_shared<DetailViewController>(), true);
        }
    }

    void clickedButtonAtIndex(AlertView& alert, int index) override {
        answer_ = alert.buttonTitle(index);
        tableView()->reloadData();
    }

private:
    void remindersChanged(Switch& sw) { reminders_ = sw.isOn(); }

    bool reminders_ = true;
    std::string answer_;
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
    std::shared_ptr<Window> window_;
};

} // namespace

void LaunchDemonstration() {
    Application::shared().setDelegate(std::make_shared<DemoDelegate>());
    Application::shared().launch();
}

} // namespace host
