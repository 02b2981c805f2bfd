/*
 * Fixes the shared import sources screen to the exercise kind; everything else it does comes from
 * the base class.
 */
#pragma once
// Where exercises are imported from.

#include "health/MNOtherSourcesTableViewController.h"

class MNExerciseOtherSourcesTableViewController : public MNOtherSourcesTableViewController {
public:
    explicit MNExerciseOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNOtherSourcesTableViewController(MNFitbitService::Exercise, style) {}
};
