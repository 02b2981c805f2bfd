#include "health/MNLifestyleViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

MNLifestyleViewController::MNLifestyleViewController() { setTitle(foundation::Localized("Lifestyle")); }

std::vector<MNLifestyleViewController::Section> MNLifestyleViewController::sections() const {
    std::vector<Section> all{{"Lifestyle", {}}};
    if (!ttcMode_) all.push_back({"Fertility", {}});
    all.push_back({"Pill", {}});
    std::vector<Section> shown;
    for (auto& s : all)
        if (!s.rows.empty()) shown.push_back(s);
    return shown;
}

void MNLifestyleViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::groupTableBackground());
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    setView(root);
}

void MNLifestyleViewController::viewWillAppear(bool) { updateUI(); }

void MNLifestyleViewController::updateUI() {
    if (isViewLoaded() && tableView_) tableView_->reloadData();
}

int MNLifestyleViewController::numberOfSections(ui::TableView&) { return static_cast<int>(sections().size()); }

int MNLifestyleViewController::numberOfRows(ui::TableView&, int section) {
    auto all = sections();
    return section >= 0 && static_cast<std::size_t>(section) < all.size()
               ? static_cast<int>(all[static_cast<std::size_t>(section)].rows.size())
               : 0;
}

std::shared_ptr<ui::TableViewCell> MNLifestyleViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("LifestyleRowID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "LifestyleRowID");
    auto all = sections();
    const auto& rows = all.at(static_cast<std::size_t>(indexPath.section)).rows;
    cell->textLabel()->setText(foundation::Localized(rows.at(static_cast<std::size_t>(indexPath.row))));
    return cell;
}

std::optional<std::string> MNLifestyleViewController::titleForHeader(ui::TableView&, int section) {
    auto all = sections();
    if (section < 0 || static_cast<std::size_t>(section) >= all.size()) return std::nullopt;
    return foundation::Localized(all[static_cast<std::size_t>(section)].title);
}
