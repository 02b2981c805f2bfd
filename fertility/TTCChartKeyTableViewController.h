#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TTCMethods.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableViewController.h"

// "Chart Key": what the TTC chart's marks and the codes of its bottom rows mean. Display only.
class TTCChartKeyTableViewController : public ui::TableViewController {
public:
    explicit TTCChartKeyTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    // The methods of the bottom rows: every registry method but BBT, in registry order (taken
    // from the shared registry when the view loads unless set before).
    const std::vector<TTCMethod>& ttcMethods() const { return ttcMethods_; }
    void setTtcMethods(std::vector<TTCMethod> methods) {
        ttcMethods_ = std::move(methods);
        methodsSet_ = true;
    }

    // The code legend of a method by its id; none for a method without codes.
    static std::optional<std::string> detailedValueForTTCMethod(const TTCMethod& method);
    // The AI mark for the insemination methods; none for the others.
    static gfx::ImageRef imageForTTCMethod(const TTCMethod& method);

    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::vector<TTCMethod> ttcMethods_;
    bool methodsSet_ = false;
};
