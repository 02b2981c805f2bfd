/*
 * Narrows the shared import sources screen to steps by handing the step service to the base class
 * constructor.
 */
#pragma once
// Where steps are imported from.

#include "health/MNOtherSourcesTableViewController.h"

class MNStepsOtherSourcesTableViewController : public MNOtherSourcesTableViewController {
public:
    explicit MNStepsOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNOtherSourcesTableViewController(MNFitbitService::Step, style) {}
};
