/*
 * Fixes the shared import sources screen to sleep; its rows, switches and notifications all come
 * from the base class.
 */
#pragma once
// Where sleep are imported from.

#include "health/MNOtherSourcesTableViewController.h"

class MNSleepOtherSourcesTableViewController : public MNOtherSourcesTableViewController {
public:
    explicit MNSleepOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNOtherSourcesTableViewController(MNFitbitService::Sleep, style) {}
};
