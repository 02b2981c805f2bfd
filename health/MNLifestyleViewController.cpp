#include "health/MNLifestyleViewController.h"

#include "calendar/MNDataHelper.h"
#include "model/MNNote2.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

MNLifestyleViewController::MNLifestyleViewController() { setTitle(foundation::Localized("Lifestyle")); }

std::vector<MNLifestyleViewController::Section> MNLifestyleViewController::sections() const {
    std::vector<Section> all{{"Lifestyle", {}}};
    if (!ttcMode_) all.push_back({"Fertility", {"Fertility"}});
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
    auto all = sections();
    const Section& section = all.at(static_cast<std::size_t>(indexPath.section));
    if (section.title == "Fertility" && section.rows.at(static_cast<std::size_t>(indexPath.row)) == "Fertility") {
        auto cell = table.dequeueReusableCell("LifestyleFertilityID");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "LifestyleFertilityID");
            cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        }
        cell->textLabel()->setText(foundation::Localized("Fertility"));
        cell->detailTextLabel()->setText(
            note_ ? MNDataHelper::fertilityRowDescriptionForNote(*note_, isOvulationToday_ && isOvulationToday_->value) : "");
        return cell;
    }
    auto cell = table.dequeueReusableCell("LifestyleRowID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "LifestyleRowID");
    const auto& rows = section.rows;
    cell->textLabel()->setText(foundation::Localized(rows.at(static_cast<std::size_t>(indexPath.row))));
    return cell;
}

std::optional<std::string> MNLifestyleViewController::titleForHeader(ui::TableView&, int section) {
    auto all = sections();
    if (section < 0 || static_cast<std::size_t>(section) >= all.size()) return std::nullopt;
    return foundation::Localized(all[static_cast<std::size_t>(section)].title);
}

void MNLifestyleViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto all = sections();
    if (indexPath.section >= 0 && static_cast<std::size_t>(indexPath.section) < all.size()) {
        const Section& section = all[static_cast<std::size_t>(indexPath.section)];
        if (section.title == "Fertility" && indexPath.row >= 0 &&
            static_cast<std::size_t>(indexPath.row) < section.rows.size() &&
            section.rows[static_cast<std::size_t>(indexPath.row)] == "Fertility")
            loadFertilityVC();
    }
    table.deselectRow(indexPath, true);
}

void MNLifestyleViewController::loadFertilityVC() {
    auto* nav = navController();
    if (!nav) return;
    auto screen = std::make_shared<CervicalMucusViewController>();
    screen->setNote(note_);
    screen->setIsOvulationToday(isOvulationToday_);
    screen->setTodayDate(note_ ? note_->date() : foundation::OptionalDate());
    screen->setDelegate(this);
    nav->pushViewController(screen, true);
}

void MNLifestyleViewController::cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) {
    if (isViewLoaded() && tableView_) tableView_->reloadData();
}
