// The chart key: its rows for the registry, the legends and their heights, and its pictures
// showing the marks in the page's own colours.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fertility/TTCChartKeyTableViewController.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/UITest.h"

namespace {

using nlohmann::json;

// Shows the chart key on a navigation controller and reads its table as it is laid out. open() has
// to run first, since table() and cell() go through the key_ it sets. The last test needs no
// screen: it compares pixels of the stored pictures with the colours in the page's marks file.
class TtcChartKeyTest : public testsupport::UITest {
protected:
    // Without an argument the controller keeps its own methods. A list is handed over before the
    // screen is shown, so the first layout already uses it.
    TTCChartKeyTableViewController& open(std::optional<std::vector<TTCMethod>> methods = std::nullopt) {
        key_ = std::make_shared<TTCChartKeyTableViewController>();
        // Asks whether a list was given, not whether it holds anything: an empty list is passed on
        // as well, which the test with BBT alone relies on.
        if (methods) key_->setTtcMethods(*methods);
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_ = show(nav_);
        nav_->pushViewController(key_, false);
        driver.settle();
        return *key_;
    }
    ui::TableView& table() { return *key_->tableView(); }
    // Scrolls the row to the top and lets the layout settle first, so that the cell is on screen
    // and its frames can be measured.
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) {
        table().scrollToRow({section, row}, ui::TableViewScrollPosition::Top);
        driver.settle();
        return table().cellForRow({section, row});
    }

    std::shared_ptr<TTCChartKeyTableViewController> key_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(TtcChartKeyTest, RowsForTheRegistryWithTheirLegendsAndPictures) {
    open();
    EXPECT_EQ(key_->title(), "Chart Key");
    ASSERT_EQ(table().numberOfRows(0), 4);
    ASSERT_EQ(table().numberOfRows(1), 11) << "Sex Day, nine methods, the pregnancy test";

    // The crosshairs row (0, 0) and the cervix row (1, 6) are left to the height checks further
    // down, since their texts run over several lines.
    struct Row {
        int section, row;
        const char* title;
        const char* detail;
        const char* image; // "" for none
    } rows[] = {
        {0, 1, "Moved Crosshairs", "", "ttc_chartkey_movedcrosshairs"},
        {0, 2, "Period Date/Spotting", "", "ttc_chartkey_periodspotting"},
        {0, 3, "Fertile Day", "", "ttc_chartkey_fertile"},
        {1, 0, "Sex Day", "", "ttc_chartkey_sex"},
        {1, 1, "CM - Cervical Mucus", "D=Dry, S=Sticky, C=Creamy, W=Watery, E=Eggwhite", ""},
        {1, 2, "OPK - Ovulation Test", "+ Positive, - Negative", ""},
        {1, 5, "OVW - Ovulation Watch", "N=Not Fertile, FD=Fertile, O=Ovulation, L=Less Fertile", ""},
        {1, 7, "AI - Artificial Insemination", "", "ttc_chartkey_AI"},
        {1, 9, "IVF - In Vitro Fertilization", "", "ttc_chartkey_AI"},
        {1, 10, "Preg - Pregnancy Test", "+ Positive, - Negative", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        auto c = cell(r.section, r.row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->textLabel()->text(), r.title);
        EXPECT_EQ(c->detailTextLabel()->text(), r.detail);
        EXPECT_EQ(c->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        // An empty name begins with its terminating zero, which reads as false.
        if (*r.image) {
            ASSERT_TRUE(c->imageView()->image());
            // Compared with the name that Image::named() gives its own result, so the test does
            // not depend on how a picture's name is kept.
            EXPECT_EQ(c->imageView()->image()->name(), gfx::Image::named(r.image)->name());
            EXPECT_GT(c->imageView()->frame().width, 0);
        } else {
            EXPECT_FALSE(c->imageView()->image());
        }
    }

    // Heights: a method without a legend takes one 12-point line and 30; the cervix legend
    // shows its three lines in full; the crosshairs text its lines.
    const double oneLine = table().rectForRow({1, 1}).height - 30; // the mucus legend fits one line
    // Row (1, 7) has no legend and still gets the full height of the mucus row, as oneLine was
    // that height less 30.
    EXPECT_EQ(table().rectForRow({1, 7}).height, oneLine + 30);
    EXPECT_EQ(table().rectForRow({1, 0}).height, 44);
    // At least three lines and not exactly three, which leaves room for a legend line that wraps.
    EXPECT_GE(table().rectForRow({1, 6}).height, 3 * oneLine + 30);
    auto cervix = cell(1, 6);
    EXPECT_EQ(cervix->textLabel()->text(), "Cervix - Cervical Observations");
    EXPECT_EQ(cervix->detailTextLabel()->text(),
              "Position L=Low, M=Medium, H=High\nTexture F=Firm, M=Medium, S=Soft\nOpening C=Closed, M=Medium, O=Open");
    EXPECT_GE(cervix->detailTextLabel()->frame().height, 3 * oneLine) << "no line cut off";
    auto crosshairs = cell(0, 0);
    EXPECT_EQ(crosshairs->textLabel()->text(), "Crosshairs");
    EXPECT_GT(table().rectForRow({0, 0}).height, 4 * oneLine + 30);
    EXPECT_GE(crosshairs->detailTextLabel()->frame().height, 4 * oneLine);
    EXPECT_EQ(crosshairs->imageView()->image()->name(), gfx::Image::named("ttc_chartkey_crosshairs")->name());

    // Pictures to look at by eye, written when the variable names a folder. Nothing is checked in
    // this part.
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) {
        table().scrollToRow({0, 0}, ui::TableViewScrollPosition::Top);
        driver.settle();
        driver.snapshot(std::filesystem::path(shots) / "ttc_chart_key.png");
        table().scrollToRow({1, 6}, ui::TableViewScrollPosition::Top);
        driver.settle();
        driver.snapshot(std::filesystem::path(shots) / "ttc_chart_key_bottom.png");
    }
}

TEST_F(TtcChartKeyTest, ARegistryOfBBTAloneLeavesTheTwoFixedRows) {
    TTCMethods registry;
    std::vector<TTCMethod> bbtOnly;
    // The methods are copied out before setAllMethods() replaces the list they come from.
    for (const TTCMethod& m : registry.all())
        if (m.id == "bbt") bbtOnly.push_back(m);
    registry.setAllMethods(bbtOnly);
    // Without BBT no method is left between the two fixed rows: 1 + 0 + 1 = 2 rows, against 1 + 9
    // + 1 = 11 for the full registry.
    open(registry.allMethodsExceptBBT());
    ASSERT_EQ(table().numberOfRows(1), 2);
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "Sex Day");
    EXPECT_EQ(cell(1, 1)->textLabel()->text(), "Preg - Pregnancy Test");
}

// The pictures are drawn from the file the page draws with: each shows its mark's colour.
TEST_F(TtcChartKeyTest, PicturesShowTheMarksInThePagesColours) {
    std::ifstream in(foundation::Folders::resources() / "ttc" / "ttc_chart_marks.js");
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str(), start = "var TTC_CHART_MARKS = ";
    const auto from = source.find(start);
    ASSERT_NE(from, std::string::npos);
    // The marks are what stands between the assignment and the last semicolon of the file. This
    // holds while the object is written as strict JSON, with quoted keys and no comments, and
    // while no later statement ends in a semicolon.
    const json marks = json::parse(source.substr(from + start.size(), source.rfind(';') - from - start.size()));
    // Drops the leading sign and splits six hex digits into three bytes: "#c83c5a" gives 200, 60
    // and 90.
    auto color = [](const std::string& hex) {
        const unsigned v = static_cast<unsigned>(std::stoul(hex.substr(1), nullptr, 16));
        return gfx::Color::rgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    };
    // The points have to lie inside the drawn mark and away from its edges, so a redrawn picture
    // may need a new point here.
    struct Picture {
        const char* name;
        const char* mark;
        int x, y; // a pixel of the mark at scale 1
    } pictures[] = {
        {"ttc_chartkey_periodspotting.png", "period", 20, 15},
        {"ttc_chartkey_fertile.png", "fertile", 20, 15},
        {"ttc_chartkey_sex.png", "sex", 20, 18},
        {"ttc_chartkey_AI.png", "ai", 20, 15},
        {"ttc_chartkey_crosshairs.png", "crosshairs", 22, 26},
        {"ttc_chartkey_movedcrosshairs.png", "moved", 2, 16},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        auto image = gfx::Image::fromFile(foundation::Folders::resources() / "images" / p.name);
        ASSERT_TRUE(image);
        const int s = static_cast<int>(image->scale());
        // At scale 2 the point (20, 15) is read at pixel (40, 30). The mark named in the table
        // must be a key of the marks with a color, as a const json object does not add missing
        // keys.
        const gfx::Color want = color(marks[p.mark]["color"]), got = image->pixelAt(p.x * s, p.y * s);
        // A small tolerance for each channel, so that rounding in the stored picture does not fail
        // the test.
        EXPECT_NEAR(got.red, want.red, 0.05);
        EXPECT_NEAR(got.green, want.green, 0.05);
        EXPECT_NEAR(got.blue, want.blue, 0.05);
    }
}

} // namespace
