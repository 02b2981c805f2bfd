/*
 * Shows the visible symptoms as a list with check marks and lets taps add or remove them up to a
 * limit. The list is read once as the view loads, and both the cells and the taps index into that
 * copy. A tap changes only the vector of chosen keys; the table is then reloaded and each cell
 * works out its mark from that vector.
 */
#include "charts/SymptomsSelectorViewController.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

// The strip above the table. The label inside starts at 8 and is 84 - 16 = 68 high, which leaves 8
// points above and below it.
constexpr double kMessageHeight = 84;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void SymptomsSelectorViewController::viewDidLoad() {
    // Must be filled before the table asks for rows, as numberOfRows and cellForRow both read it.
    symptomsList_ = Symptom::allVisibleSymptoms();
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::groupTableBackground());
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    const ui::Rect b = root.bounds();
    contentSubview_ = std::make_shared<ui::View>(b);
    contentSubview_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root.addSubview(contentSubview_);
    messageLabel_ = std::make_shared<ui::Label>(ui::Rect{12, 8, b.width - 24, kMessageHeight - 16});
    // Zero lines means no limit, so the long message can wrap.
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setFont(ui::Font::systemFont(14));
    messageLabel_->setTextColor(ui::Color::darkGray());
    messageLabel_->setBackgroundColor(ui::Color::clear());
    messageLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    messageLabel_->setText(foundation::Localized(
        "Select not more than 5 symptoms to display in charts. To select, click on an unchecked symptom. To "
        "deselect, click on a checked symptom."));
    contentSubview_->addSubview(messageLabel_);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, kMessageHeight, b.width, b.height - kMessageHeight});
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    contentSubview_->addSubview(tableView_);
}

// Keeps the content below the top safe area. The label and the table follow through their
// autoresizing masks.
void SymptomsSelectorViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    contentSubview_->setFrame({0, top, b.width, b.height - top});
}

// A linear search is enough for a handful of keys.
bool SymptomsSelectorViewController::isSymptomsSelected(std::int64_t pk) const {
    return std::find(symptomsSelected_.begin(), symptomsSelected_.end(), pk) != symptomsSelected_.end();
}

// Searches a fresh read of the visible symptoms, not symptomsList_, so it also works before the
// view loads. Gives nullopt when no visible symptom has the key.
std::optional<Symptom> SymptomsSelectorViewController::getSymptomByPrimaryKey(std::int32_t pk) const {
    for (Symptom& s : Symptom::allVisibleSymptoms())
        if (s.primaryKey() == pk) return s;
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> SymptomsSelectorViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= symptomsList_.size()) return cell;
    const Symptom& symptom = symptomsList_[static_cast<std::size_t>(indexPath.row)];
    const bool flow = !symptom.custom() && sameIgnoringCase(symptom.name(), "Flow Notes");
    cell->textLabel()->setText(foundation::Localized(flow ? "Flow" : symptom.name()));
    // Set in both cases, since a reused cell may carry the mark of another row.
    cell->setAccessoryType(isSymptomsSelected(symptom.primaryKey()) ? ui::TableViewCellAccessory::Checkmark
                                                                     : ui::TableViewCellAccessory::None);
    return cell;
}

void SymptomsSelectorViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= symptomsList_.size()) return;
    const std::int64_t k = symptomsList_[static_cast<std::size_t>(indexPath.row)].primaryKey();
    if (isSymptomsSelected(k)) {
        // Removes every occurrence, so a key preselected twice goes with one tap.
        std::erase(symptomsSelected_, k);
    } else if (symptomsSelected_.size() < kMaximumSelected) {
        // Appending keeps the order of choice: with {7, 3, 9}, tapping 3 twice gives {7, 9} and
        // then {7, 9, 3}. When five are chosen, a tap on a further symptom changes nothing. Only
        // taps are limited; a longer preselection stays as it was set.
        symptomsSelected_.push_back(k);
    }
    table.reloadData();
    // The check mark shows the choice, so the row's highlight is faded out again.
    table.deselectRow(indexPath, true);
}
