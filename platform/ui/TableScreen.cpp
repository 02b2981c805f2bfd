/*
 * Assembles a table screen in one call: container first, then the wired table inside it, then the
 * container becomes the screen's view.
 */
#include "platform/ui/TableScreen.h"

#include "platform/ui/Screen.h"

namespace ui {

std::shared_ptr<TableView> loadGroupedTableScreen(ViewController& screen, Weak<TableViewDataSource> source,
                                                  Weak<TableViewDelegate> delegate) {
    auto root = std::make_shared<View>(Screen::applicationFrame());
    root->setBackgroundColor(Color::groupTableBackground());
    // Bounds rather than frame, because the table is placed in the root's own coordinates.
    auto table = std::make_shared<TableView>(root->bounds(), TableViewStyle::Grouped);
    table->setAutoresizingMask(Autoresizing::FlexibleSize);
    table->setDataSource(source);
    table->setDelegate(delegate);
    root->addSubview(table);
    screen.setView(root);
    return table;
}

} // namespace ui
