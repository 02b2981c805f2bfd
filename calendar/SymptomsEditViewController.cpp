/*
 * Gives the inherited symptom catalogue list its title and a plain light grey background.
 */
#include "calendar/SymptomsEditViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void SymptomsEditViewController::viewDidLoad() {
    setTitle(foundation::Localized("Symptoms"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
