/*
 * Holds one process-wide set of looks, built on first use, and hands out mutable references into
 * it for each kind of bar, item or control.
 */
#include "platform/ui/Appearance.h"

namespace ui {
namespace {
struct All {
    NavigationBarAppearance navigationBar;
    BarButtonItemAppearance barButtonItem;
    SwitchAppearance switchControl;
    TableViewAppearance tableView;
    BarAppearance toolbar;
    BarAppearance tabBar;
    BarAppearance searchBar;
};
All& all() {
    static All a;
    return a;
}
} // namespace

NavigationBarAppearance& Appearance::navigationBar() { return all().navigationBar; }
BarButtonItemAppearance& Appearance::barButtonItem() { return all().barButtonItem; }
SwitchAppearance& Appearance::switchControl() { return all().switchControl; }
TableViewAppearance& Appearance::tableView() { return all().tableView; }
BarAppearance& Appearance::toolbar() { return all().toolbar; }
BarAppearance& Appearance::tabBar() { return all().tabBar; }
BarAppearance& Appearance::searchBar() { return all().searchBar; }
// Assigns defaults over the same object, so references handed out earlier stay valid and see the
// values unset.
void Appearance::reset() { all() = All{}; }

} // namespace ui
