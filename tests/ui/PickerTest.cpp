#include <gtest/gtest.h>

#include "platform/ui/PickerView.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

struct Years : PickerViewDataSource, PickerViewDelegate {
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 12 : 200000; }
    std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
        ++titles;
        return c == 0 ? "Month " + std::to_string(row + 1) : std::to_string(row + 1);
    }
    void didSelectRow(PickerView&, int row, int c) override { selections.push_back({row, c}); }
    long titles = 0;
    std::vector<std::pair<int, int>> selections;
};

class PickerTest : public uitest::UITest {};

TEST_F(PickerTest, AColumnOfTwoHundredThousandRowsIsNotBuiltRowByRow) {
    Years years;
    auto picker = std::make_shared<PickerView>();
    picker->setDataSource(&years);
    picker->setDelegate(&years);
    auto root = std::make_shared<ViewController>();
    show(root);
    root->view()->addSubview(picker);
    EXPECT_EQ(picker->numberOfRows(1), 200000);
    picker->selectRow(2017, 1);
    EXPECT_EQ(picker->selectedRow(1), 2017);
    EXPECT_TRUE(years.selections.empty()); // selecting in code tells nobody
    ASSERT_TRUE(driver.snapshot(folder_.path() / "picker.png"));
    picker->userSelectRow(199999, 1);
    EXPECT_EQ(years.selections, (std::vector<std::pair<int, int>>{{199999, 1}}));
    EXPECT_NE(driver.dump().find("Picker [\"Month 1\"] [\"200000\"]"), std::string::npos) << driver.dump();
    EXPECT_LT(years.titles, 100);
    picker->selectRow(500000, 1); // brought into the column
    EXPECT_EQ(picker->selectedRow(1), 199999);
}

TEST_F(PickerTest, TheGregorianYearRangeIsThePhones) {
    auto r = GregorianMaximumYearRange();
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.length, 144683);
}

TEST_F(PickerTest, ADatePickerKeepsItsLimitsAndRoundsTheUsersTurnToTheInterval) {
    DatePicker picker;
    picker.setDatePickerMode(DatePickerMode::Time);
    auto now = testsupport::LocalDate(2018, 4, 2, 9, 0);
    picker.setMinimumDate(now);
    picker.setMaximumDate(now.addingTimeInterval(3600));
    picker.setDate(now.addingTimeInterval(-60));
    EXPECT_EQ(picker.date(), now);
    picker.setMinuteInterval(5);
    int changes = 0;
    picker.addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    picker.userSelectDate(testsupport::LocalDate(2018, 4, 2, 9, 13, 20));
    EXPECT_EQ(picker.date(), testsupport::LocalDate(2018, 4, 2, 9, 15));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker.columnTexts(), (std::vector<std::string>{"9", "15", "AM"}));
    picker.setDatePickerMode(DatePickerMode::Date);
    EXPECT_EQ(picker.columnTexts(), (std::vector<std::string>{"April", "2", "2018"}));
}

} // namespace
