#include "calendar/TabbedNotesViewController.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

void TabbedNotesViewController::viewDidLoad() {
    setTitle(foundation::DateFormatter::localizedString(date_, foundation::DateFormatter::Style::Medium,
                                                        foundation::DateFormatter::Style::None));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(foundation::Localized("Cancel"),
                                                                  ui::BarButtonItemStyle::Bordered, this,
                                                                  &TabbedNotesViewController::cancel));
}

void TabbedNotesViewController::cancel() { dismissViewController(true); }
