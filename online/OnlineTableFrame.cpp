/*
 * Builds, lays out and detaches the views of a grouped table screen; the caller keeps the returned
 * pointers and passes them back for layout and at teardown.
 */
#include "online/OnlineTableFrame.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "views/MNLoadingView.h"

OnlineTableFrame MakeOnlineTableFrame(ui::TableViewDataSource* source, ui::TableViewDelegate* delegate) {
    const auto size = ApplicationFrameSize();
    OnlineTableFrame frame;
    frame.root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    frame.root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    frame.content = std::make_shared<ui::View>(frame.root->bounds());
    frame.root->addSubview(frame.content);
    frame.table = std::make_shared<ui::TableView>(frame.content->bounds(), ui::TableViewStyle::Grouped);
    frame.table->setDataSource(source);
    frame.table->setDelegate(delegate);
    frame.content->addSubview(frame.table);
    // Created but not added to the content area: the screen adds it when a request starts and
    // removes it afterwards.
    frame.progress = std::make_shared<MNLoadingView>(frame.content->bounds());
    return frame;
}

void LayOutOnlineTableFrame(ui::ViewController& screen, ui::View& content, ui::TableView& table, ui::View& progress) {
    const ui::Rect b = screen.view()->bounds();
    const double top = screen.topLayoutGuideLength();
    // A height of 480 with a bar of 64 leaves 416; a view shorter than its bar gets 0, not a
    // negative height.
    content.setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    table.setFrame(content.bounds());
    progress.setFrame(content.bounds());
}

void DetachOnlineTable(ui::TableView* table) {
    if (!table) return;
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}
