/*
 * Titles the mood catalogue list and replaces the table's background view with a plain light grey.
 */
#include "calendar/MoodsEditViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void MoodsEditViewController::viewDidLoad() {
    setTitle(foundation::Localized("Moods"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
