/*
 * Checks the small views that several screens share, mostly against frame numbers worked out by
 * hand. Views that need touches are added to the host view from showHost() and tapped through the
 * driver, or are sent control and touch events directly. The others stand alone without a window,
 * so a test calls layoutSubviews, resize or update itself before it reads frames. Where a size
 * depends on text, the expected value comes from the text-measuring functions, so no font metrics
 * are written into the tests. Small recorder classes collect the delegate calls for comparison.
 */
#include <any>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "views/ImageSegmentedControl.h"
#include "views/ImageSwitchControl.h"
#include "views/MNBadgeLabel.h"
#include "views/MNBorderedCellBackgroundView.h"
#include "views/MNCustomAdView.h"
#include "views/MNGridView.h"
#include "views/MNHeaderBodyTableViewCell.h"
#include "views/MNLoggingInView.h"
#include "views/MNRoundedCornerButton.h"
#include "views/MNSubtitleButton.h"
#include "views/MNSubtitleTableViewCell.h"
#include "views/MNTextBubbleView.h"
#include "views/MNTextHeaderView.h"
#include "tests/shell/ShellViewTest.h"

namespace {

// Tap points are given in the view's own coordinates and converted to the window's, so a test
// needn't know where the view sits. The ASSERT inside tapIn returns only from the helper: after a
// missed tap the test is marked failed, but its remaining lines still run.
class SharedViewsTest : public shelltest::ShellViewTest {
protected:
    // Taps a point of a view on the screen.
    void tapIn(ui::View& view, ui::Point p) { ASSERT_TRUE(driver.tapAt(view.convertToWindow(p))); }
};

class SegmentRecorder : public ImageSegmentedControlDelegate {
public:
    // The selected index as it stood at each callback, in order; -1 records a tap that cleared the
    // selection.
    std::vector<int> seen;
    void didSelectImageSegmentedControl(ImageSegmentedControl& c) override { seen.push_back(c.selectedIndex()); }
};

// Three segments over 300 points are 100 wide each, so the tap at x 100 falls exactly between the
// first two and must select 0. Each tap reports to the delegate, including the one that clears the
// selection, which is why four taps give four entries.
TEST_F(SharedViewsTest, ImageSegmentedControlPicksTheSegmentUnderATouch) {
    ui::View& host = showHost();
    auto control = std::make_shared<ImageSegmentedControl>(ui::Rect{20, 100, 300, 40});
    auto recorder = std::make_shared<SegmentRecorder>();
    control->setSegments(3);
    control->setDelegate(recorder);
    host.addSubview(control);
    EXPECT_EQ(-1, control->selectedIndex());
    tapIn(*control, {100, 20}); // the boundary belongs to the left segment
    tapIn(*control, {150, 20});
    tapIn(*control, {150, 20}); // the selected segment again clears the selection
    tapIn(*control, {299, 20});
    EXPECT_EQ((std::vector<int>{0, 1, -1, 2}), recorder->seen);

    struct Case {
        int segments;
        double width, x;
        int segment;
    };
    // Covers the edges of the arithmetic. x 0 stays in segment 0 although a boundary otherwise
    // belongs to the segment on its left, and x 301, past the width, also gives 0, as does a count
    // of zero or below. Four segments over 10 points are 2.5 wide, so 7.5 is the third boundary
    // and gives 2; a width cut to a whole 2 would give 3.
    for (const Case& c : {Case{3, 300, 0, 0}, Case{3, 300, 200.5, 2}, Case{3, 300, 301, 0}, Case{0, 300, 250, 0},
                          Case{-2, 300, 250, 0}, Case{4, 10, 7.5, 2}}) {
        ImageSegmentedControl probe({0, 0, c.width, 40});
        probe.setSegments(c.segments);
        EXPECT_EQ(c.segment, probe.segmentAt(c.x)) << c.segments << " segments, x " << c.x;
    }
}

// The index and label change at the tap itself, while the notification follows 0.1 s later. Taps
// at 0 and 0.05 s must therefore post at 0.1 and 0.15 s: the second flip neither cancels nor
// merges with the first one's pending post.
TEST_F(SharedViewsTest, ImageSwitchControlPostsEachFlipATenthOfASecondLater) {
    ui::View& host = showHost();
    auto control = std::make_shared<ImageSwitchControl>(ui::Rect{20, 100, 100, 30});
    host.addSubview(control);
    std::vector<std::pair<double, ImageSwitchControl*>> posts;
    double start = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        ImageSwitchControlValueChanged, [&](const foundation::Notification& n) {
            // The cast needs the exact type held in the notification's object, a plain
            // ImageSwitchControl pointer; any other type throws bad_any_cast.
            posts.push_back({foundation::Clock::bootTime() - start,
                             std::any_cast<ImageSwitchControl*>(n.object)});
        });
    driver.setSettles(false);
    start = foundation::Clock::bootTime();
    tapIn(*control, {50, 15});
    EXPECT_EQ(1, control->selectedIndex());
    EXPECT_EQ("ON", control->stateLabel().text());
    EXPECT_EQ(4, control->stateLabel().frame().x);
    advance(0.05);
    tapIn(*control, {50, 15});
    EXPECT_EQ(0, control->selectedIndex());
    EXPECT_EQ("OFF", control->stateLabel().text());
    EXPECT_EQ(100 - 50 - 5, control->stateLabel().frame().x);
    // Only 0.05 s have passed since the first tap, so neither post is due yet.
    EXPECT_TRUE(posts.empty());
    advance(0.2);
    ASSERT_EQ(2u, posts.size());
    EXPECT_NEAR(0.1, posts[0].first, 1e-6);
    EXPECT_NEAR(0.15, posts[1].first, 1e-6);
    EXPECT_EQ(control.get(), posts[0].second);
}

// A single character gives a square frame, and a radius of half its height, rounded, makes that a
// circle.
TEST_F(SharedViewsTest, BadgeFitsRoundItsText) {
    MNBadgeLabel badge({100, 100, 0, 0});
    badge.setText("7");
    badge.resize();
    ui::Rect f = badge.frame();
    EXPECT_EQ(f.width, f.height);
    EXPECT_EQ(std::round(f.height / 2), badge.cornerRadius());
    EXPECT_TRUE(badge.clipsToBounds());
    EXPECT_EQ(15, badge.font().pointSize());

    // Text too wide for the limit of 40 caps the frame and takes the label's font down to 14,
    // while fontSize() still answers the configured 15.
    MNBadgeLabel wide({100, 100, 0, 0});
    wide.setMaxWidth(40);
    wide.setText("Updated");
    wide.resize();
    EXPECT_EQ(40, wide.frame().width);
    EXPECT_EQ(14, wide.font().pointSize());
    EXPECT_EQ(15, wide.fontSize());
}

TEST_F(SharedViewsTest, BorderedBackgroundShowsTheEdgesOfItsStyle) {
    struct Case {
        int style;
        bool hideLine;
        bool top, bottom, line;
    };
    // Style 1 shows the top edge, 2 the bottom and 3 both; an unknown style such as 7 behaves like
    // 0 and shows neither. The separator line disappears in the styles with a bottom edge, even
    // when hiding was not asked for, and in the others only when it was.
    for (const Case& c : {Case{0, false, false, false, true}, Case{1, false, true, false, true},
                          Case{1, true, true, false, false}, Case{2, false, false, true, false},
                          Case{3, false, true, true, false}, Case{7, false, false, false, true}}) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        MNBorderedCellBackgroundView view({0, 0, 300, 60});
        view.setHideSeparatorLine(c.hideLine);
        view.setBgStyle(c.style);
        EXPECT_EQ(c.top, !view.tl().isHidden());
        EXPECT_EQ(c.top, !view.tr().isHidden());
        EXPECT_EQ(c.bottom, !view.bc().isHidden());
        EXPECT_FALSE(view.ml().isHidden());
        EXPECT_EQ(c.line, !view.hl().isHidden());
    }
    MNBorderedCellBackgroundView view({0, 0, 300, 60});
    view.setBgStyle(3);
    // The order matters here: setting the style after the flag, as in the loop, hides the line for
    // style 3, but clearing the flag after the style brings it back.
    view.setHideSeparatorLine(false); // shows the line again
    EXPECT_FALSE(view.hl().isHidden());
    view.layoutSubviews();
    // The 15-point corner picture sits flush in the bottom right: 300 - 15 = 285 and 60 - 15 = 45.
    EXPECT_EQ((ui::Rect{285, 45, 15, 15}), view.br().frame());
    EXPECT_EQ(58.5, view.hl().frame().y);
    EXPECT_TRUE(ui::Image::named("box-topleft")); // the frame pictures ship with the application
}

TEST_F(SharedViewsTest, TextHeaderIsAsHighAsItsTextAndMargins) {
    MNTextHeaderView empty({0, 0, 320, 0}, "");
    EXPECT_EQ(40 + TextSizeForLabel("", ui::Font::systemFont(17), 1000, 280).height, empty.frame().height);
    std::string text = "A long explanation that will not fit on one line of a header of this width.";
    MNTextHeaderView header({0, 0, 320, 0}, text);
    double h = TextSizeForLabel(text, ui::Font::systemFont(17), 1000, 280).height;
    // Makes sure the sample text really wraps; otherwise only the one-line height would be tested.
    EXPECT_GT(h, 30);
    EXPECT_EQ((ui::Rect{20, 20, 280, h}), header.textLabel().frame());
    EXPECT_EQ(h + 40, header.frame().height);
    header.textLabel().setText("Short");
    EXPECT_EQ(h + 40, header.frame().height); // fixed at creation
}

// The layout pass decides whether the subtitle shows, from whether it has text, so it is run again
// after the text changes. Alone, the title is centred in the 60 points and rounded to a whole
// point; with a subtitle it moves up to 5 and the subtitle starts directly under it.
TEST_F(SharedViewsTest, SubtitleCellCentresALoneTitle) {
    MNSubtitleTableViewCell cell;
    cell.setFrame({0, 0, 320, 60});
    cell.titleLabel().setText("Week 12");
    cell.layoutSubviews();
    double h = TextSizeForLabel("Week 12", cell.titleLabel().font(), 1, 320 - 30 - 15).height;
    EXPECT_TRUE(cell.subtitleLabel().isHidden());
    EXPECT_EQ(std::round((60 - h) / 2), cell.titleLabel().frame().y);
    cell.subtitleLabel().setText("Your baby is the size of a lime");
    cell.layoutSubviews();
    EXPECT_FALSE(cell.subtitleLabel().isHidden());
    EXPECT_EQ(5, cell.titleLabel().frame().y);
    EXPECT_EQ(5 + h, cell.subtitleLabel().frame().y);
}

TEST_F(SharedViewsTest, GridLinesLieOnWholePointsPlusHalfAPixel) {
    MNGridView grid({0, 0, 200, 60});
    grid.setCount(5);
    grid.setHeight(10.4f);
    EXPECT_EQ((std::vector<double>{0.25, 10.25, 21.25, 31.25, 42.25}), grid.lineOffsets());
    ui::Screen::setScale(3);
    std::vector<double> ys = grid.lineOffsets();
    ASSERT_EQ(5u, ys.size());
    EXPECT_NEAR(21 + 1.0 / 6, ys[2], 1e-9);
}

TEST_F(SharedViewsTest, RoundedCornerButtonGreysWhilePressedUnlessHighlightingIsOff) {
    ui::View& host = showHost();
    auto button = std::make_shared<MNRoundedCornerButton>(ui::Rect{20, 100, 200, 60});
    host.addSubview(button);
    EXPECT_FALSE(button->disableHighlighting());
    button->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(ui::Color::white(0.85), button->backgroundColor());
    button->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(ui::Color::whiteColor(), button->backgroundColor());
    button->setDisableHighlighting(true);
    button->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(ui::Color::whiteColor(), button->backgroundColor());
}

TEST_F(SharedViewsTest, SubtitleButtonRunsItsTapAndTurnsBackWhite) {
    ui::View& host = showHost();
    auto button = std::make_shared<MNSubtitleButton>(ui::Rect{20, 100, 150, 52});
    button->textLabel().setText("Due Date");
    button->detailTextLabel().setText("Oct 9, 2018");
    int taps = 0;
    button->setTap([&] { ++taps; });
    host.addSubview(button);
    EXPECT_EQ((ui::Rect{0, 26, 150, 21}), button->detailTextLabel().frame());
    // Begin and cancel are sent directly, to show that a cancelled touch restores the colours
    // without running the tap block.
    ui::ViewEvents::touchesBegan(*button, {});
    EXPECT_EQ(ui::Color::blueColor(), button->backgroundColor());
    EXPECT_TRUE(button->textLabel().isHighlighted());
    ui::ViewEvents::touchesCancelled(*button, {});
    EXPECT_EQ(0, taps);
    EXPECT_EQ(ui::Color::whiteColor(), button->backgroundColor());
    EXPECT_FALSE(button->detailTextLabel().isHighlighted()); // white text on white would vanish
    ASSERT_TRUE(driver.tap("Oct 9, 2018"));
    EXPECT_EQ(1, taps);
    EXPECT_EQ(ui::Color::whiteColor(), button->backgroundColor());
}

TEST_F(SharedViewsTest, LoggingInOverlayCentresSpinnerAndTextTogether) {
    MNLoggingInView overlay({0, 0, 320, 200});
    overlay.layoutSubviews();
    ui::Rect s = overlay.spinner().frame(), l = overlay.label().frame();
    EXPECT_EQ("Logging in...", overlay.label().text());
    EXPECT_TRUE(overlay.spinner().isAnimating());
    EXPECT_EQ(s.maxX() + 8, l.x);
    // Equal space left of the spinner and right of the label shows that the pair is centred as one
    // group. The tolerances leave room for placing the spinner on whole points.
    EXPECT_NEAR(320 - l.maxX(), s.x, 1.0);
    EXPECT_EQ(std::round(s.y), s.y);
    EXPECT_NEAR(100, s.midY(), 0.5);
}

// The pointer is a triangle with its base from 169 to 180 on the top edge and its tip midway at
// 174.5, 7 points above. The negative y lies outside the view's bounds, so clipping to them would
// cut the pointer off.
TEST_F(SharedViewsTest, CustomAdBubbleHasItsPointerAboveTheTopEdge) {
    MNCustomAdView ad({0, 0, 200, 40});
    ad.setCornerRadius(8);
    std::vector<ui::Point> corners;
    ui::Path path = ad.bubblePath();
    for (const auto& e : path.elements())
        if (e.kind == ui::Path::Element::Kind::Line) corners.push_back(e.point);
    // Stops the test before the fixed indexes below could read past the end of a shorter list.
    ASSERT_GE(corners.size(), 3u);
    EXPECT_EQ((ui::Point{169, 0}), corners[0]);
    EXPECT_EQ((ui::Point{174.5, -7}), corners[1]);
    EXPECT_EQ((ui::Point{180, 0}), corners[2]);
    ad.setMessage("Try our new cycle chart");
    ad.update();
    EXPECT_EQ("Try our new cycle chart", ad.textLabel().text());
    ui::Size fit = ad.sizeThatFits({200, 100});
    // The label is measured in 184 by 92, the offered 200 by 100 less 16 and 8. Its width is
    // rounded up before the 16 are added back.
    EXPECT_EQ(std::ceil(ad.textLabel().sizeThatFits({184, 92}).width) + 16, fit.width);
}

class BubbleRecorder : public MNTextBubbleViewDelegate {
public:
    int taps = 0;
    void textBubbleViewDidTap(MNTextBubbleView&) override { ++taps; }
};

// The text gets 270 of the 300 points, and the preferred height adds 20 to the measured one. The
// preferred width stays the bubble's own 300, however short the text's lines turn out.
TEST_F(SharedViewsTest, TextBubbleMeasuresItsTextWithinItsWidthLessMargins) {
    ui::View& host = showHost();
    auto bubble = std::make_shared<MNTextBubbleView>(ui::Rect{10, 100, 300, 50});
    const std::string text = "Your fertile window starts in three days. Tap to see your chart.";
    bubble->messageLabel().setText(text);
    ui::Size size = TextSizeForLinkLabel(text, ui::Font::systemFont(15), 100, 270);
    EXPECT_EQ(size, bubble->messageSize());
    EXPECT_EQ((ui::Size{300, size.height + 20}), bubble->preferredSize());
    auto recorder = std::make_shared<BubbleRecorder>();
    bubble->setDelegate(recorder);
    host.addSubview(bubble);
    ASSERT_TRUE(driver.tapAt(bubble->convertToWindow({150, 25})));
    EXPECT_EQ(1, recorder->taps);
}

// The arrow is centred vertically, (44 - 20) / 2 = 12, and the header label ends where it begins,
// 15 + 275 = 290.
TEST_F(SharedViewsTest, HeaderBodyCellTurnsItsArrowWhenExpanded) {
    MNHeaderBodyTableViewCell cell({0, 0, 320, 44}, "HeaderBody");
    EXPECT_FALSE(cell.expanded());
    EXPECT_EQ((ui::Rect{15, 0, 275, 44}), cell.headerLabel().frame());
    EXPECT_EQ((ui::Rect{290, 12, 20, 20}), cell.arrowImageView().frame());
    EXPECT_TRUE(cell.arrowImageView().transform().isIdentity());
    cell.setExpanded(true);
    EXPECT_TRUE(cell.expanded());
    EXPECT_NEAR(M_PI / 2, cell.arrowImageView().transform().rotationAngle(), 1e-9);
    // A finite end time shows that the turn is animated, although the transform already reads as
    // its final quarter turn.
    EXPECT_TRUE(ui::Animation::nextEnd() < INFINITY);
    cell.setHighlighted(true);
    EXPECT_TRUE(cell.separatorLineLayer().isHidden());
    cell.setHighlighted(false);
    EXPECT_FALSE(cell.separatorLineLayer().isHidden());
}

} // namespace
