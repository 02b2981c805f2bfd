#include "fertility/MNPregnancyInfoTableViewController.h"

#include "calendar/DisplayTexts.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

using foundation::Localized;

void MNPregnancyInfoTableViewController::viewDidLoad() {
    setTitle(Localized("Pregnancy"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
}

std::shared_ptr<ui::TableViewCell> MNPregnancyInfoTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("PregnancyInfoID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "PregnancyInfoID");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(Localized("Pregnancy End Date:"));
    const foundation::OptionalDate day = pregnancy_.date();
    cell->detailTextLabel()->setText(day ? FormatDate(*day, "MMM d, yyyy") : std::string());
    return cell;
}
