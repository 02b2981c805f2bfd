#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"

// The chooser of shared data types: one row per type in the service's order, a checkmark on
// each type that is on; "Period" (row 0) cannot be switched off. Shared by the invitation and
// the sharing settings screens.
class DataShareTypesTableViewHelper : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    const std::map<std::string, bool>& enabledSharedDataTypes() const { return enabledSharedDataTypes_; }
    // Keeps the choice and starts the taps from a copy of it.
    void setEnabledSharedDataTypes(std::map<std::string, bool> enabled);
    const std::map<std::string, bool>& mutableEnabledSharedDataTypes() const { return mutableEnabledSharedDataTypes_; }

    // The names that are on, in the service's order, joined by "," ("" for none).
    std::string enabledSharedDataTypesString() const;
    bool hasEnabledAtLeastOneSharedDataType() const;

    int numberOfRows(ui::TableView&, int) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Toggles the row's type.
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    bool isOn(const std::string& type) const;

    std::map<std::string, bool> enabledSharedDataTypes_;
    std::map<std::string, bool> mutableEnabledSharedDataTypes_;
};
