// An update of row heights alone (begin and end updates with nothing in between): the rows take
// their new heights and the cells shown stay, so a text being edited in one keeps its keyboard.
#include <gtest/gtest.h>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "tests/support/UITest.h"

namespace {

class GrowingRows : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    double firstHeight = 60;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::TextView> text = std::make_shared<ui::TextView>(ui::Rect{0, 0, 300, 60});

    void viewDidLoad() override {
        table = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        table->setDataSource(this);
        table->setDelegate(this);
        view()->addSubview(table);
    }
    int numberOfRows(ui::TableView&, int) override { return 3; }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath ip) override {
        return ip.row == 0 ? firstHeight : 44.0;
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath ip) override {
        const std::string id = ip.row == 0 ? "text" : "plain";
        auto cell = t.dequeueReusableCell(id);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
            if (ip.row == 0) cell->contentView().addSubview(text);
        }
        return cell;
    }
};

class TableViewHeightUpdateTest : public testsupport::UITest {};

TEST_F(TableViewHeightUpdateTest, HeightsChangeAndTheEditedCellStays) {
    auto screen = std::make_shared<GrowingRows>();
    show(screen);
    driver.settle();
    auto before = screen->table->cellForRow({0, 0});
    ASSERT_TRUE(before);
    ASSERT_TRUE(screen->text->becomeFirstResponder());

    screen->firstHeight = 120;
    screen->table->beginUpdates();
    screen->table->endUpdates();
    driver.settle();
    EXPECT_EQ(screen->table->cellForRow({0, 0}), before);
    EXPECT_TRUE(screen->text->isFirstResponder());
    EXPECT_EQ(screen->table->rectForRow({0, 1}).y, 120);

    // A reload after it still builds the rows afresh.
    screen->table->reloadData();
    driver.settle();
    EXPECT_EQ(screen->table->rectForRow({0, 2}).y, 164);
}

} // namespace
