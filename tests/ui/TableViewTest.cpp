/*
 * Runs table screens end to end: a controller serves as data source and delegate, the driver taps
 * and swipes as a user would, and the checks read back the table's geometry, selection, recorded
 * updates and text dump. The data lives in the controller and the table asks for it through
 * callbacks, so a test that changes the rows must then tell the table, by a reload or by a
 * matching insert or delete. Lists with and without deletion are put through the same steps to
 * show where Delete is offered.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// A table screen over plain data: sections of row texts.
class ListController : public TableViewController {
public:
    // In the initialiser the inner name is the parameter, so the nested vector is moved into the
    // member, not copied.
    explicit ListController(std::vector<std::vector<std::string>> rows, TableViewStyle style = TableViewStyle::Grouped)
        : TableViewController(style), rows(std::move(rows)) {}

    int numberOfSections(TableView&) override { return static_cast<int>(rows.size()); }
    // Counts are read from the vector at each call, so a change to it shows in the very next
    // answer. The section indexes the vector directly and has to be below numberOfSections.
    int numberOfRows(TableView&, int s) override { return static_cast<int>(rows[s].size()); }
    std::optional<std::string> titleForHeader(TableView&, int s) override {
        return s == 0 ? std::optional<std::string>("First") : std::nullopt;
    }
    // A dequeued cell may still carry another row's text, so the text is set on every call and not
    // only when a cell is built.
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("Row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "Row");
        cell->textLabel()->setText(rows[ip.section][ip.row]);
        ++cellRequests;
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    bool canEditRow(TableView&, IndexPath) override { return true; }
    // The row leaves the data before the table hears of it, because the table checks its counts
    // against the data source. Deleting {0, 1} from three rows leaves two, which agrees with 3 -
    // 1.
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath ip) override {
        if (style != TableViewCellEditingStyle::Delete) return;
        rows[ip.section].erase(rows[ip.section].begin() + ip.row);
        t.deleteRows({ip}, TableViewRowAnimation::Fade);
    }

    std::vector<std::vector<std::string>> rows;
    std::vector<IndexPath> selected;
    // Counts calls to cellForRow, reused cells included, so it measures how many rows the table
    // asked for and not how many cells exist.
    int cellRequests = 0;
};

class TableViewTest : public uitest::UITest {};

TEST_F(TableViewTest, SectionsAndRowsComeFromTheDataSource) {
    auto list = std::make_shared<ListController>(std::vector<std::vector<std::string>>{{"Alpha", "Beta"}, {"Gamma"}});
    show(std::make_shared<NavigationController>(list));
    runLoop();
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_EQ(table->numberOfRows(1), 1);
    ASSERT_TRUE(table->cellForRow({1, 0}));
    EXPECT_EQ(table->cellForRow({1, 0})->textLabel()->text(), "Gamma");
    EXPECT_EQ(table->headerTitle(0), "First");
    // Grouped: the rows lie below the titled header, the second section below its gap.
    Rect r0 = table->rectForRow({0, 0}), r1 = table->rectForRow({1, 0});
    EXPECT_EQ(r0.height, 44);
    // Strictly greater: touching the last row of the first section would not be enough, there has
    // to be a gap.
    EXPECT_GT(r1.y, table->rectForRow({0, 1}).maxY());
    EXPECT_NE(driver.dump().find("Cell [1,0] \"Gamma\""), std::string::npos);

    // The data changes and the table reloads.
    list->rows[1].push_back("Delta");
    // The push changed only the controller's vector; the reload makes the table ask again, and
    // section 1 goes from one row to two.
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(1), 2);
    EXPECT_TRUE(driver.shows("Delta"));
}

TEST_F(TableViewTest, OnlyTheRowsOnScreenAreBuiltAndCellsAreReused) {
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("Row " + std::to_string(i));
    auto list = std::make_shared<ListController>(std::vector<std::vector<std::string>>{many}, TableViewStyle::Plain);
    show(list);
    runLoop();
    auto table = list->tableView();
    EXPECT_LT(list->cellRequests, 20);
    // 28 + 220000 = 220028: the full height is known although fewer than 20 rows have been asked
    // for.
    EXPECT_EQ(table->contentSize().height, 28 + 5000 * 44); // a plain titled header and the rows
    table->scrollToRow({0, 4000}, TableViewScrollPosition::Middle);
    EXPECT_TRUE(table->cellForRow({0, 4000}));
    // The table's own cellForRow gives null for a row that is off screen, here the first one after
    // the jump.
    EXPECT_FALSE(table->cellForRow({0, 0}));
    // The count runs on from the first showing, so the jump over some 4000 rows must not ask for
    // those in between.
    EXPECT_LT(list->cellRequests, 40);
    EXPECT_EQ(table->cellsCreated(), 0); // every cell had an identifier: none built by the table
    ASSERT_TRUE(driver.tapRow(0, 4001));
    EXPECT_EQ(list->selected, (std::vector<IndexPath>{{0, 4001}}));
}

TEST_F(TableViewTest, SelectionGoesThroughTheDelegateAndTapsReachTheRow) {
    auto list = std::make_shared<ListController>(std::vector<std::vector<std::string>>{{"Alpha", "Beta"}});
    show(list);
    ASSERT_TRUE(driver.tap("Beta"));
    EXPECT_EQ(list->selected, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_EQ(list->tableView()->indexPathForSelectedRow(), (IndexPath{0, 1}));
    ASSERT_TRUE(driver.tapRow(0, 0));
    // The second tap replaces the selection instead of adding to it: {0, 1} is gone from the list.
    EXPECT_EQ(list->tableView()->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 0}}));
    // The list has section 0 only, so a tap in section 3 must report failure.
    EXPECT_FALSE(driver.tapRow(3, 0));
}

TEST_F(TableViewTest, SwipeToDeleteCommitsThroughTheDataSource) {
    auto list = std::make_shared<ListController>(std::vector<std::vector<std::string>>{{"Alpha", "Beta", "Gamma"}});
    show(list);
    // The swipe only brings up the Delete button; the row goes once that button is tapped.
    ASSERT_TRUE(driver.swipeToDelete(0, 1));
    ASSERT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(list->rows[0], (std::vector<std::string>{"Alpha", "Gamma"}));
    auto table = list->tableView();
    ASSERT_FALSE(table->updates().empty());
    EXPECT_EQ(table->updates().back().kind, "deleteRows");
    EXPECT_EQ(table->updates().back().animation, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->inconsistentUpdates(), 0);
    EXPECT_FALSE(driver.shows("Beta"));
}

TEST_F(TableViewTest, AnUpdateThatDoesNotMatchTheCountsIsCaughtAndReloaded) {
    auto list = std::make_shared<ListController>(std::vector<std::vector<std::string>>{{"Alpha", "Beta"}});
    show(list);
    auto table = list->tableView();
    runLoop();
    // The update claims 2 + 1 = 3 rows while the data source still answers 2. The mismatch is
    // counted and the table falls back to the data's 2.
    table->insertRows({{0, 2}}, TableViewRowAnimation::Automatic); // no row was added to the data
    EXPECT_EQ(table->inconsistentUpdates(), 1);
    EXPECT_EQ(table->numberOfRows(0), 2);
    list->rows[0].push_back("Gamma");
    table->beginUpdates();
    table->insertRows({{0, 2}}, TableViewRowAnimation::Top);
    table->endUpdates();
    // Now 2 + 1 = 3 agrees with the data. The counter is cumulative, so staying at 1 means that
    // this update added no mismatch.
    EXPECT_EQ(table->inconsistentUpdates(), 1);
    EXPECT_TRUE(driver.shows("Gamma"));
}

TEST_F(TableViewTest, CellStylesAndAccessoriesShowInTheDump) {
    struct Source : TableViewController {
        Source() : TableViewController(TableViewStyle::Grouped) {}
        int numberOfRows(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
            // Rows 0 and 1 are Value1 and row 2 is Subtitle; row 0 gets a checkmark, row 1 a
            // switch and row 2 no accessory.
            auto cell = std::make_shared<TableViewCell>(ip.row == 2 ? TableViewCellStyle::Subtitle : TableViewCellStyle::Value1);
            cell->textLabel()->setText("Row " + std::to_string(ip.row));
            cell->detailTextLabel()->setText("Detail");
            if (ip.row == 0) cell->setAccessoryType(TableViewCellAccessory::Checkmark);
            if (ip.row == 1) cell->setAccessoryView(std::make_shared<Switch>());
            return cell;
        }
    };
    show(std::make_shared<Source>());
    std::string dump = driver.dump();
    EXPECT_NE(dump.find("Cell [0,0] \"Row 0\" detail=\"Detail\" checkmark"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Switch off"), std::string::npos) << dump;
    // A switch in a row answers to the row's text.
    ASSERT_TRUE(driver.tap("Row 1"));
    // Takes a new dump, as the string above was captured before the tap and still says the switch
    // is off.
    EXPECT_NE(driver.dump().find("Switch on"), std::string::npos);
}


// A list that deletes nothing: its rows only show and select.
class ReadOnlyList : public TableViewController {
public:
    // Unlike ListController, this class overrides neither canEditRow nor commitEditingStyle; the
    // delete test rests on that difference.
    ReadOnlyList() : TableViewController(TableViewStyle::Grouped) {}
    int numberOfRows(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
        cell->textLabel()->setText(ip.row == 0 ? "Account" : "Protein");
        return cell;
    }
};

TEST_F(TableViewTest, OnlyAListThatDeletesOffersDelete) {
    struct Case {
        const char* name;
        // A factory rather than a finished list, so each controller is built only when its own
        // case runs.
        std::function<std::shared_ptr<TableViewController>()> make;
        bool offersDelete;
    };
    const std::vector<Case> cases = {
        {"a list that deletes nothing", [] { return std::make_shared<ReadOnlyList>(); }, false},
        {"a list that deletes its rows",
         [] { return std::make_shared<ListController>(std::vector<std::vector<std::string>>{{"Account", "Protein"}}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = c.make();
        auto window = show(list);
        // A swipe, as a leftward drag over the row or the runner's swipe-delete does it.
        EXPECT_EQ(static_cast<bool>(driver.swipeToDelete(0, 1)), c.offersDelete);
        EXPECT_EQ(driver.shows("Delete"), c.offersDelete);
        if (c.offersDelete) {
            ASSERT_TRUE(driver.tap("Delete"));
        }
        // "Protein" is row {0, 1}, the one swiped: still shown where no Delete was offered, gone
        // after the tap where it was.
        EXPECT_EQ(driver.shows("Protein"), !c.offersDelete) << "the row goes only where it is deleted";
        // The editing mode shows the delete controls on the same rows only.
        list->tableView()->setEditing(true, false);
        runLoop();
        // Row {0, 0} is "Account", which both lists still have at this point, whether or not the
        // other row was deleted.
        auto cell = list->tableView()->cellForRow({0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->isEditing(), c.offersDelete);
        // Each call of show opens another window, so this one is hidden before the next case puts
        // up its list with the same texts.
        window->setHidden(true);
    }
}

} // namespace
