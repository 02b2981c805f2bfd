/*
 * Checks two tabbed containers by laying them out, tapping them and reading back frames, colours
 * and superviews. The tab bar cases mostly go through one helper that puts a container in a
 * navigation controller and lets the driver settle. The split view cases fill a list of titles and
 * views, ask for a reload and run the loop before they look, because the items are rebuilt later.
 * Split views share one strip height for the whole class, so their fixture puts it back after each
 * test.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "views/MNSplitView.h"
#include "views/MNTabBarViewController.h"
#include "tests/shell/ShellViewTest.h"

namespace {

std::shared_ptr<ui::ViewController> titled(const std::string& title) {
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(title);
    return screen;
}

class TabBarTest : public shelltest::ShellViewTest {
protected:
    // A container of children with these titles, shown in a navigation controller with the bar
    // colour given.
    std::shared_ptr<MNTabBarViewController> showContainer(const std::vector<std::string>& titles,
                                                          ui::Color barColor = ui::Color::rgb(74, 128, 1),
                                                          long defaultIndex = 0) {
        auto container = std::make_shared<MNTabBarViewController>();
        std::vector<std::shared_ptr<ui::ViewController>> children;
        for (const auto& t : titles) children.push_back(titled(t));
        container->setViewControllers(children);
        // Set before the container is shown, because the tests expect this tab to be the selected
        // one on first show.
        container->setDefaultSelectedIndex(defaultIndex);
        auto nav = std::make_shared<ui::NavigationController>();
        // The strip is expected to take this colour as its background, and the colour of
        // unselected titles depends on it.
        nav->navigationBar().setBarTintColor(barColor);
        nav->setViewControllers({container});
        show(nav);
        driver.settle();
        return container;
    }
};

TEST_F(TabBarTest, ThreeChildrenGiveThreeItemsSideBySideAndTheDefaultTabOnFirstShow) {
    auto container = showContainer({"Log", "Cycle Length", "Period Length"}, ui::Color::rgb(74, 128, 1), 1);
    const auto& items = container->items();
    ASSERT_EQ(3u, items.size());
    std::vector<std::string> titles;
    // Runs along the strip: each item must start where the one before it ended, so neither gaps
    // nor overlaps pass.
    double x = MNTabBarViewController::kFirstItemX;
    for (const auto& item : items) {
        titles.push_back(item->titleLabel().text());
        EXPECT_EQ(x, item->frame().x);
        EXPECT_GE(item->frame().width, MNTabBarItemControl::kMinimumWidth);
        EXPECT_EQ(MNTabBarItemControl::kHeight, item->frame().height);
        x += item->frame().width;
    }
    EXPECT_EQ((std::vector<std::string>{"LOG", "CYCLE LENGTH", "PERIOD LENGTH"}), titles);
    EXPECT_EQ(MNTabBarItemControl::kMinimumWidth, items[0]->frame().width); // a short title keeps the least width
    // After the loop x is the right edge of the last item, so the scrollable width ends there with
    // no margin added.
    EXPECT_EQ(x, container->tabBarView()->contentSize().width);

    EXPECT_EQ(1, container->selectedIndex());
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_FALSE(items[1]->selectionIndicatorView().isHidden());
    EXPECT_EQ(ui::Color::whiteColor(), items[1]->titleLabel().textColor());
    EXPECT_EQ(ui::Color::rgb(180, 179, 179), items[0]->titleLabel().textColor());
    auto& children = container->viewControllers();
    // The selected child's view sits directly in the content view and fills it, below the bar.
    EXPECT_EQ(container->contentView().get(), children[1]->view()->superview());
    EXPECT_EQ(container->contentView()->bounds(), children[1]->view()->frame());
    EXPECT_EQ(MNTabBarViewController::kBarHeight, container->contentView()->frame().y);

    // The tap looks for the title as drawn, in capitals, although the child was named "Period
    // Length".
    ASSERT_TRUE(driver.tap("PERIOD LENGTH"));
    EXPECT_EQ(2, container->selectedIndex());
    // Leaving a tab must undo both links, the view's superview and the controller's parent.
    EXPECT_EQ(nullptr, children[1]->view()->superview());
    EXPECT_EQ(nullptr, children[1]->parentViewController());
    EXPECT_FALSE(items[1]->isSelected());
    EXPECT_EQ(container.get(), children[2]->parentViewController());

    // Tapping the selected tab changes nothing; indexes without a child are ignored.
    ASSERT_TRUE(driver.tap("PERIOD LENGTH"));
    // With three children the valid indexes are 0 to 2, so 3 is the first one past the end.
    container->setSelectedIndex(5);
    container->setSelectedIndex(-1);
    container->setSelectedIndex(3);
    EXPECT_EQ(2, container->selectedIndex());
    EXPECT_EQ(container->contentView().get(), children[2]->view()->superview());
    // A count of one shows that no earlier child's view was left behind under the selected one.
    EXPECT_EQ(1u, container->contentView()->subviews().size());
}

TEST_F(TabBarTest, NoChildrenShowsAnEmptyBarAndIgnoresEverySelection) {
    // The default index of 0 has no child here, so the selection stays at -1, which stands for
    // none.
    auto container = showContainer({});
    EXPECT_TRUE(container->items().empty());
    EXPECT_EQ(-1, container->selectedIndex());
    for (long index : {0L, 1L, -1L, 4L}) container->setSelectedIndex(index);
    EXPECT_EQ(-1, container->selectedIndex());
    EXPECT_TRUE(container->contentView()->subviews().empty());
}

TEST_F(TabBarTest, OnTheLightBlueBarEveryTitleIsWhite) {
    auto blue = showContainer({"Charts", "Log"}, ui::Color{0.2, 0.6863, 0.8941, 1});
    // Item 0 is selected by default, so item 1 is an unselected title, which is grey on other
    // bars.
    EXPECT_EQ(ui::Color::whiteColor(), blue->items()[1]->titleLabel().textColor());
    EXPECT_EQ((ui::Color{0.2, 0.6863, 0.8941, 1}), blue->tabBarView()->backgroundColor());
    // Green differs by only 0.0037, less than one step of 1/255, and the title must still be grey.
    // A comparison of colours cut down to whole bytes would give 175 for both and fail here.
    auto other = showContainer({"Charts", "Log"}, ui::Color{0.2, 0.69, 0.8941, 1});
    EXPECT_EQ(ui::Color::rgb(180, 179, 179), other->items()[1]->titleLabel().textColor());
}

TEST_F(TabBarTest, AHiddenBarTakesNoHeight) {
    auto container = std::make_shared<MNTabBarViewController>();
    container->setViewControllers({titled("One")});
    container->setHiddenTabBar(true);
    show(std::make_shared<ui::NavigationController>(container));
    driver.settle();
    // Forces pending layout so that the frames below are current.
    container->view()->layoutIfNeeded();
    EXPECT_EQ(0, container->tabBarView()->frame().height);
    EXPECT_EQ(0, container->contentView()->frame().y);
    EXPECT_EQ(container->contentSubview()->bounds().height, container->contentView()->frame().height);
}

// A data source of a fixed list of titles, each with its own view.
class Items : public MNSplitViewDelegate {
public:
    // Inside the body the plain name means the parameter, which has been moved from; this->
    // reaches the filled member.
    explicit Items(std::vector<std::string> titles) : titles(std::move(titles)) {
        for (size_t i = 0; i < this->titles.size(); ++i) views.push_back(std::make_shared<ui::View>());
    }
    long numberOfItemsInSplitView(MNSplitView&) override { return static_cast<long>(titles.size()); }
    // at() throws on an index outside the list, and a negative one becomes a huge size_t, so a
    // wrong request cannot pass unnoticed.
    std::string splitView(MNSplitView&, long i) override { return titles.at(static_cast<size_t>(i)); }
    // Gives the same view for an index on repeated calls, which lets the tests compare pointers.
    std::shared_ptr<ui::View> splitViewViewForItemAtIndex(MNSplitView&, long i) override {
        return views.at(static_cast<size_t>(i));
    }
    std::vector<std::string> titles;
    std::vector<std::shared_ptr<ui::View>> views;
};

class SplitViewTest : public shelltest::ShellViewTest {
protected:
    // Hiding tabs in one split view sets the shared height to 0, which would carry over into the
    // next test. The destructor also runs when an ASSERT ends a test early.
    ~SplitViewTest() override { MNSplitView::resetTabStripHeight(); }
};

TEST_F(SplitViewTest, TabsSelectTheirItemAndTheStripHeightIsShared) {
    ui::View& host = showHost();
    auto split = std::make_shared<MNSplitView>(ui::Rect{0, 100, 310, 300});
    auto items = std::make_shared<Items>(std::vector<std::string>{"Today", "Week", "Month"});
    split->setDelegate(items);
    host.addSubview(split);
    split->reloadData();
    EXPECT_EQ(0, split->totalItems()); // rebuilt on the next turn of the loop
    driver.runLoop();
    ASSERT_EQ(3, split->totalItems());
    split->layoutIfNeeded();
    EXPECT_EQ(split->contentView().subviews().front(), items->views[0]);
    // The strip takes 36 of the 300 points and leaves 264.
    EXPECT_EQ((ui::Rect{0, 36, 310, 264}), split->contentView().frame());
    auto* week = dynamic_cast<ui::Label*>(split->viewWithTag(MNSplitView::kLabelTagBase + 1).get());
    ASSERT_TRUE(week);
    // Three labels of 100 with two gaps of 5 fill the 310 points, which puts the second at 105.
    EXPECT_EQ((ui::Rect{105, 0, 100, 36}), week->frame());
    EXPECT_EQ(ui::Color::black(), week->textColor());

    ASSERT_TRUE(driver.tapAt(split->convertToWindow({250, 20}))); // the third slice of the full width
    EXPECT_EQ(2, split->selectedIndex());
    EXPECT_EQ(nullptr, items->views[0]->superview());
    EXPECT_EQ(&split->contentView(), items->views[2]->superview());
    // An x of 150 lies in the second third, so a tap wrongly taken for the strip would select item
    // 1.
    ASSERT_TRUE(driver.tapAt(split->convertToWindow({150, 100}))); // below the strip: no change
    EXPECT_EQ(2, split->selectedIndex());

    // This view is never added to the host, yet hiding its tabs changes the height for both. The
    // first view follows once it is laid out again.
    auto other = std::make_shared<MNSplitView>(ui::Rect{0, 0, 200, 100});
    other->setHideTabs(true);
    EXPECT_EQ(0, MNSplitView::tabStripHeight());
    split->setNeedsLayout();
    split->layoutIfNeeded();
    EXPECT_EQ(0, split->contentView().frame().y);
}

TEST_F(SplitViewTest, OneItemWithHiddenTabsFillsTheViewAndNoItemsIsHarmless) {
    ui::View& host = showHost();
    auto split = std::make_shared<MNSplitView>(ui::Rect{0, 100, 320, 300});
    auto one = std::make_shared<Items>(std::vector<std::string>{"Today"});
    split->setDelegate(one);
    split->setHideTabs(true);
    host.addSubview(split);
    split->reloadData();
    driver.runLoop();
    split->layoutIfNeeded();
    // The base tag plus 0 would be the first item's label, which must not exist while tabs are
    // hidden.
    EXPECT_FALSE(split->viewWithTag(MNSplitView::kLabelTagBase));
    EXPECT_EQ((ui::Rect{0, 0, 320, 300}), split->contentView().frame());
    EXPECT_EQ(split->contentView().bounds(), one->views[0]->frame());

    auto none = std::make_shared<Items>(std::vector<std::string>{});
    split->setDelegate(none);
    // Brings the strip back, so the tap at y 10 further down falls where tabs would be, with a
    // count of 0 to divide the width by.
    split->setHideTabs(false);
    split->reloadData();
    driver.runLoop();
    EXPECT_EQ(0, split->totalItems());
    // The view of the earlier data source must be gone too, not just the count reset.
    EXPECT_TRUE(split->contentView().subviews().empty());
    split->selectIndex(0);
    split->selectIndex(-3);
    ASSERT_TRUE(driver.tapAt(split->convertToWindow({10, 10})));
    EXPECT_TRUE(split->contentView().subviews().empty());
    driver.snapshot(folder_.path() / "split.png"); // draws with no items
}

} // namespace
