/*
 * Works out which listed symptoms a chart draws, saves the user's choice and builds the table of
 * switches that edits it. A saved array decides alone; without one, the ranking by use and then
 * the list order fill the default. The flags run parallel to the symptom list, so a flag, its
 * table row and its palette colour share one position.
 */
#include "charts/SymptomsChartSelection.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "charts/SymptomPalette.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/SwitchData.h"

namespace {

constexpr std::size_t kDefaultCount = 5;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void PrepareSymptomsChartSelection() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Any saved array counts as a choice, even an empty one, so the ranking is not needed then.
    if (foundation::UserDefaults::standard().arrayForKey(SymptomsChartSelectedSymptomIds).is_array()) return;
    MNNote2::keepSymptomUse();
}

std::vector<bool> SymptomsChartSelection(const std::vector<Symptom>& symptoms) {
    std::vector<bool> selected(symptoms.size(), false);
    // Turns a primary key into a list position, or -1 when the symptom is not listed.
    auto indexOf = [&](std::int64_t pk) -> long {
        for (std::size_t i = 0; i < symptoms.size(); ++i)
            if (symptoms[i].primaryKey() == pk) return static_cast<long>(i);
        return -1;
    };
    const nlohmann::json saved = foundation::UserDefaults::standard().arrayForKey(SymptomsChartSelectedSymptomIds);
    if (saved.is_array()) {
        // A saved choice stands even when it names no listed symptom.
        for (const auto& entry : saved) {
            // SaveSymptomsChartSelection writes texts, but plain numbers are read too. An entry of
            // another type is looked up as -1.
            const std::int64_t pk = entry.is_string() ? TextLongValue(entry.get<std::string>())
                                    : entry.is_number() ? entry.get<std::int64_t>()
                                                        : -1;
            if (long at = indexOf(pk); at >= 0) selected[static_cast<std::size_t>(at)] = true;
        }
        return selected;
    }
    std::size_t count = 0;
    // Ids that are not listed or are already flagged are passed over without counting, so they do
    // not use up one of the five places.
    for (const std::string& id : MNNote2::mostUsedSymptomIds()) {
        if (count >= kDefaultCount) break;
        long at = indexOf(TextLongValue(id));
        if (at < 0 || selected[static_cast<std::size_t>(at)]) continue;
        selected[static_cast<std::size_t>(at)] = true;
        ++count;
    }
    // Fills the places left over from the top of the list. If the ranking flagged positions 6 and
    // 2, this adds 0, 1 and 3. A list of fewer than five symptoms ends up wholly flagged.
    for (std::size_t i = 0; i < symptoms.size() && count < kDefaultCount; ++i) {
        if (selected[i]) continue;
        selected[i] = true;
        ++count;
    }
    return selected;
}

void SaveSymptomsChartSelection(const std::vector<Symptom>& symptoms, const std::vector<bool>& selected) {
    // Starts as an array, not as null, so that switching everything off is saved as [] and still
    // reads back as a choice.
    nlohmann::json keys = nlohmann::json::array();
    for (std::size_t i = 0; i < symptoms.size(); ++i)
        if (i < selected.size() && selected[i]) keys.push_back(std::to_string(symptoms[i].primaryKey()));
    foundation::UserDefaults::standard().setObject(SymptomsChartSelectedSymptomIds, keys);
}

void ConfigureSymptomsChartCell(ui::TableViewCell& cell, SwitchData& toggle, const Symptom& symptom, int row, bool on) {
    // A custom symptom that happens to be called "Flow Notes" keeps its own name.
    const bool flow = !symptom.custom() && sameIgnoringCase(symptom.name(), "Flow Notes");
    cell.textLabel()->setText(foundation::Localized(flow ? "Flow" : symptom.name()));
    toggle.setRow(row);
    // A negative row is raised to 0 first, since the cast would turn it into a huge index.
    toggle.setOnTintColor(SymptomPalette::colorForIndex(static_cast<std::size_t>(std::max(row, 0))));
    toggle.setOn(on);
}

std::shared_ptr<ui::TableView> MakeSymptomsChartTable(const ui::Rect& frame, ui::TableViewDataSource* source) {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Grouped);
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setDataSource(source);
    table->setContentInset({-35, 0, 0, 0});
    return table;
}

std::shared_ptr<ui::TableViewCell> SymptomsChartCell(ui::TableView& table, ui::IndexPath indexPath,
                                                     const std::vector<Symptom>& symptoms,
                                                     const std::vector<bool>& selected,
                                                     const std::function<void(SwitchData&)>& wire) {
    auto cell = table.dequeueReusableCell("SymptomCellID");
    std::shared_ptr<SwitchData> toggle;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SymptomCellID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        toggle = std::make_shared<SwitchData>();
        // Runs only for a new switch; a reused cell brings its switch already connected.
        wire(*toggle);
        cell->setAccessoryView(toggle);
    } else {
        toggle = std::dynamic_pointer_cast<SwitchData>(cell->accessoryView());
    }
    // A row outside the list, or a cell whose accessory is no SwitchData, is returned without
    // being configured.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= symptoms.size() || !toggle) return cell;
    const std::size_t row = static_cast<std::size_t>(indexPath.row);
    // Name, row, tint and state are all set again, because a reused cell still shows its former
    // row. A row beyond the end of `selected` counts as off.
    ConfigureSymptomsChartCell(*cell, *toggle, symptoms[row], indexPath.row, row < selected.size() && selected[row]);
    return cell;
}
