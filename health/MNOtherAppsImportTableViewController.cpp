#include "health/MNOtherAppsImportTableViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "views/MNTextHeaderView.h"

using foundation::Localized;

void MNOtherAppsImportTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundColor(ui::Color::groupTableBackground());
    headerView();
    table->setTableHeaderView(headerView_);
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

MNTextHeaderView& MNOtherAppsImportTableViewController::headerView() {
    if (!headerView_) {
        headerView_ = std::make_shared<MNTextHeaderView>(
            ui::Rect{0, 0, ApplicationFrameSize().width, 0},
            Localized("To import data from your other apps to Menolia, enable Health App in the apps you would like to "
                      "import from."),
            ui::Color::gray(), ui::Font::systemFont(15));
    }
    return *headerView_;
}
