/*
 * Builds the text view shown above a list and applies the table settings that go with it; the two
 * functions are independent, so the second takes whatever view it is given as header.
 */
#include "health/MNListHeader.h"

#include "model/UIFunctions.h"

std::shared_ptr<MNTextHeaderView> MakeListHeader(const std::string& text) {
    // The header sets its own height from the text.
    return std::make_shared<MNTextHeaderView>(ui::Rect{0, 0, ApplicationFrameSize().width, 0}, text, ui::Color::gray(),
                                              ui::Font::systemFont(15));
}

void SetUpListWithHeader(ui::TableView& table, const std::shared_ptr<ui::View>& header) {
    table.setBackgroundColor(ui::Color::groupTableBackground());
    table.setTableHeaderView(header);
    table.setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table.setAlwaysBounceVertical(true);
}
