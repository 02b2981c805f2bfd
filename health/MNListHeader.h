#pragma once
// The grey explanation at the top of a health list, as wide as the application frame.

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "views/MNTextHeaderView.h"

std::shared_ptr<MNTextHeaderView> MakeListHeader(const std::string& text);
// The group background, `header` over the rows, no automatic insets, and a bounce even when the
// rows fit.
void SetUpListWithHeader(ui::TableView& table, const std::shared_ptr<ui::View>& header);
