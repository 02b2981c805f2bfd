/*
 * Binds the shared other-sources screen to nutrition by passing MNFitbitService::Nutrition to the
 * base class, which leaves the caller just the table style to choose.
 */
#pragma once
// Where calories are imported from.

#include "health/MNOtherSourcesTableViewController.h"

class MNNutritionOtherSourcesTableViewController : public MNOtherSourcesTableViewController {
public:
    explicit MNNutritionOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNOtherSourcesTableViewController(MNFitbitService::Nutrition, style) {}
};
