#pragma once
#include <memory>
#include <string>

#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableViewController.h"

class TTCMethods;
namespace ui {
class Switch;
}

// "TTC Method": every tracking method of the registry, in its order, with its on/off state;
// a row opens the method's own screen.
class TTCMethodsTableViewController : public ui::TableViewController {
public:
    explicit TTCMethodsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    // The registry shown (the shared one unless set before the screen loads; for tests).
    const TTCMethods& methods() const;
    void setMethods(const TTCMethods* methods) { methods_ = methods; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void loadTTCMethodSettingVCWithMethodName(const std::string& name, const std::string& description,
                                              const std::string& key);

private:
    const TTCMethods* methods_ = nullptr;
};

// One method: a switch for it and its description, whose web addresses open in the in-app
// browser.
class TTCMethodSettingTableViewController : public ui::TableViewController, public ui::LinkLabelDelegate {
public:
    explicit TTCMethodSettingTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const std::string& methodName() const { return methodName_; }
    void setMethodName(const std::string& name) { methodName_ = name; }
    const std::string& methodDescription() const { return methodDescription_; }
    void setMethodDescription(const std::string& description) { methodDescription_ = description; }
    const std::string& methodKey() const { return methodKey_; }
    void setMethodKey(const std::string& key) { methodKey_ = key; }

    // The table footer holding the description, made on first use.
    const std::shared_ptr<ui::View>& footerView();
    const std::shared_ptr<ui::LinkLabel>& methodDescriptionLabel() const { return methodDescriptionLabel_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;

    void switchValueChanged(ui::Switch& control);
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;

private:
    std::string methodName_;
    std::string methodDescription_;
    std::string methodKey_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::LinkLabel> methodDescriptionLabel_;
};
