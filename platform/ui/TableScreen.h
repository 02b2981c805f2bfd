#pragma once
// The view of a screen that is one grouped table over the application frame.

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

// Sets the screen's view to a group-background view holding a grouped table that fills it and
// resizes with it, with the given source and delegate; the table is returned for the screen to
// keep.
std::shared_ptr<TableView> loadGroupedTableScreen(ViewController& screen, Weak<TableViewDataSource> source,
                                                  Weak<TableViewDelegate> delegate);

} // namespace ui
