/*
 * Supplies the rows for choosing data types and keeps the choices. The values as given and a
 * working copy are held apart, and taps change just the copy, which the checkmarks and the text
 * for the service are read from. The service's list of types sets the order of both rows and text.
 */
#include "partner/DataShareTypesTableViewHelper.h"

#include "online/MNDataShareService.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableViewCell.h"

// Both maps start equal, so calling this again discards unsaved choices.
void DataShareTypesTableViewHelper::setEnabledSharedDataTypes(std::map<std::string, bool> enabled) {
    enabledSharedDataTypes_ = std::move(enabled);
    mutableEnabledSharedDataTypes_ = enabledSharedDataTypes_;
}

// A type missing from the map counts as off.
bool DataShareTypesTableViewHelper::isOn(const std::string& type) const {
    const auto it = mutableEnabledSharedDataTypes_.find(type);
    return it != mutableEnabledSharedDataTypes_.end() && it->second;
}

// Follows the service's list, not the map's order: with types A, B and C where A and C are on, the
// result is "A,C". Nothing on gives an empty string.
std::string DataShareTypesTableViewHelper::enabledSharedDataTypesString() const {
    std::string text;
    for (const auto& type : MNDataShareService::sharedDataTypes()) {
        if (!isOn(type)) continue;
        if (!text.empty()) text += ",";
        text += type;
    }
    return text;
}

bool DataShareTypesTableViewHelper::hasEnabledAtLeastOneSharedDataType() const {
    for (const auto& type : MNDataShareService::sharedDataTypes())
        if (isOn(type)) return true;
    return false;
}

int DataShareTypesTableViewHelper::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(MNDataShareService::sharedDataTypes().size());
}

std::optional<std::string> DataShareTypesTableViewHelper::titleForHeader(ui::TableView&, int) {
    return foundation::Localized("Choose which data to share");
}

// Cells are reused, so text, checkmark and selection style are set every time. Row 0 gets no
// highlight because it cannot be toggled.
std::shared_ptr<ui::TableViewCell> DataShareTypesTableViewHelper::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("TypeCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TypeCell");
    const auto& type = MNDataShareService::sharedDataTypes().at(static_cast<std::size_t>(ip.row));
    cell->textLabel()->setText(foundation::Localized(type));
    cell->setAccessoryType(isOn(type) ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ip.row == 0 ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Default);
    return cell;
}

std::optional<ui::IndexPath> DataShareTypesTableViewHelper::willSelectRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.row == 0) return std::nullopt;
    return ip;
}

// Checks the row again, so that row 0 stays fixed even if willSelectRow was not asked first.
void DataShareTypesTableViewHelper::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const auto& types = MNDataShareService::sharedDataTypes();
    if (ip.row <= 0 || ip.row >= static_cast<int>(types.size())) return;
    const auto& type = types[static_cast<std::size_t>(ip.row)];
    // A type missing from the map reads as off, so its first tap adds it as on.
    mutableEnabledSharedDataTypes_[type] = !isOn(type);
    // The reload makes the table ask for the cell again, which draws the new checkmark.
    table.reloadRows({ip}, ui::TableViewRowAnimation::Automatic);
}
