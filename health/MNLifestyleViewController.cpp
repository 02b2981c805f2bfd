#include "health/MNLifestyleViewController.h"

#include "calendar/MNDataHelper.h"
#include "calendar/MNPillsViewController.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kPillSection = "Pill";
constexpr const char* kAddEditPills = "Add/Edit Pills";

} // namespace

MNLifestyleViewController::MNLifestyleViewController() {
    setTitle(foundation::Localized("Lifestyle"));
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<MNLifestyleViewController> weak(this);
    pillUpdateObserver_ = center.addObserver(MNPillDidUpdate, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->reloadPillsSection();
    });
    pillRemoveObserver_ = center.addObserver(MNPillDidRemove, [weak](const foundation::Notification& n) {
        auto* self = weak.get();
        if (!self) return;
        self->reloadPillsSection();
        auto key = n.userInfo.is_object() ? n.userInfo.find("pillIDKey") : n.userInfo.end();
        if (!self->note_ || !n.userInfo.is_object() || key == n.userInfo.end() || !key->is_number_integer()) return;
        MNPill removed;
        removed.setPrimaryKey(key->get<std::int64_t>());
        self->note_->removePill(removed);
    });
}

void MNLifestyleViewController::reloadPillsSection() {
    visiblePills_ = MNPill::allVisiblePills();
    if (!isViewLoaded() || !tableView_) return;
    // The section is found by its title: which sections show depends on the mode.
    auto all = sections();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].title == kPillSection) {
            tableView_->reloadSections({static_cast<int>(i)}, ui::TableViewRowAnimation::Automatic);
            return;
        }
    tableView_->reloadData();
}

void MNLifestyleViewController::addRemovePill(ui::Switch& sender) {
    if (!note_) return;
    std::optional<MNPill> pill = MNPill::pillWithId(sender.tag() - kPillTagOffset);
    if (!pill) return;
    if (sender.isOn()) note_->addPill(*pill);
    else note_->removePill(*pill);
}

void MNLifestyleViewController::loadPillsVC() {
    if (auto* nav = navController()) nav->pushViewController(std::make_shared<MNPillsViewController>("MNPillsViewController"), true);
}

void MNLifestyleViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto all = sections();
    if (indexPath.section < 0 || static_cast<std::size_t>(indexPath.section) >= all.size()) return;
    const Section& section = all[static_cast<std::size_t>(indexPath.section)];
    if (section.title == kPillSection && static_cast<std::size_t>(indexPath.row) == visiblePills_.size()) loadPillsVC();
    else if (section.title == "Fertility" && indexPath.row >= 0 &&
             static_cast<std::size_t>(indexPath.row) < section.rows.size() &&
             section.rows[static_cast<std::size_t>(indexPath.row)] == "Fertility")
        loadFertilityVC();
}

std::vector<MNLifestyleViewController::Section> MNLifestyleViewController::sections() const {
    std::vector<Section> all{{"Lifestyle", {}}};
    if (!ttcMode_) all.push_back({"Fertility", {"Fertility"}});
    // Last: the pill rows and the row that opens the pill list.
    Section pills{kPillSection, {}};
    for (const MNPill& pill : visiblePills_) pills.rows.push_back(pill.name());
    pills.rows.push_back(kAddEditPills);
    all.push_back(std::move(pills));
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
    {
        auto all = sections();
        if (static_cast<std::size_t>(indexPath.section) < all.size() &&
            all[static_cast<std::size_t>(indexPath.section)].title == kPillSection) {
            const auto row = static_cast<std::size_t>(indexPath.row);
            if (row == visiblePills_.size()) {
                auto cell = table.dequeueReusableCell("AddEditPillsID");
                if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AddEditPillsID");
                cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
                cell->textLabel()->setText(foundation::Localized(kAddEditPills));
                return cell;
            }
            auto cell = table.dequeueReusableCell("PillID");
            if (!cell) {
                cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PillID");
                cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
                auto sw = std::make_shared<ui::Switch>();
                sw->addTarget(this, &MNLifestyleViewController::addRemovePill, ui::ControlEvent::ValueChanged);
                cell->setAccessoryView(sw);
            }
            const MNPill& pill = visiblePills_.at(row);
            cell->textLabel()->setText(pill.name());
            if (auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get())) {
                sw->setTag(pill.primaryKey() + kPillTagOffset);
                sw->setOn(note_ && note_->hasPill(pill));
            }
            return cell;
        }
    }
    {
        auto all = sections();
        if (static_cast<std::size_t>(indexPath.section) < all.size()) {
            const Section& section = all[static_cast<std::size_t>(indexPath.section)];
            if (section.title == "Fertility" && section.rows.at(static_cast<std::size_t>(indexPath.row)) == "Fertility") {
                auto cell = table.dequeueReusableCell("LifestyleFertilityID");
                if (!cell) {
                    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "LifestyleFertilityID");
                    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
                }
                cell->textLabel()->setText(foundation::Localized("Fertility"));
                cell->detailTextLabel()->setText(note_ ? MNDataHelper::fertilityRowDescriptionForNote(
                                                             *note_, isOvulationToday_ && isOvulationToday_->value)
                                                       : "");
                return cell;
            }
        }
    }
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
