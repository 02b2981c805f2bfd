/*
 * Checks the UI toolkit's widgets, from sizing, pictures and fonts to taps, typing, searches,
 * alerts and navigation. The fixture shows a plain root controller before a test begins;
 * interactive tests add their views to it or show another controller, act through the driver and
 * then read the widget's state or what a recording delegate noted. Tests of pure layout build
 * their views without putting them on screen. The two tests about work done ahead switch a
 * process-wide flag and put the earlier value back at their end, and they wait for the workers
 * before reading results.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class WidgetTest : public uitest::UITest {
protected:
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    void SetUp() override { show(root); }
};

TEST_F(WidgetTest, PicturesByNameTakeTheVariantOfTheScreensScale) {
    auto two = Image::named("ui/test-dot");
    ASSERT_TRUE(two);
    // The variants differ in colour, so a pixel tells which one was picked: blue at scale 2, red
    // at scale 1. The size stays 4 by 4 at scale 2 because it is counted in points, not pixels.
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size(), (Size{4, 4}));
    EXPECT_EQ(two->pixelAt(0, 0), Color::blueColor());
    // The scale changes between two lookups in one process, so a lookup has to go by the scale of
    // the moment. This one also spells out the extension, which must name the same picture.
    Screen::setScale(1);
    auto one = Image::named("ui/test-dot.png");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->pixelAt(0, 0), Color::redColor());
    EXPECT_EQ(Image::named("ui/no-such-picture"), nullptr);
    ImageView view(one);
    // A view made from a picture alone takes the picture's size and sits at the origin.
    EXPECT_EQ(view.frame(), (Rect{0, 0, 4, 4}));
}

TEST_F(WidgetTest, AutoresizingFollowsTheSuperviewsSize) {
    auto parent = std::make_shared<View>(Rect{0, 0, 300, 200});
    auto bar = std::make_shared<View>(Rect{0, 0, 300, 45});
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    auto done = std::make_shared<View>(Rect{237, 4, 55, 35});
    done->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    parent->addSubview(bar);
    parent->addSubview(done);
    // The parent grows by 75. The bar's flexible width takes it all, 300 + 75 = 375, while the
    // button's flexible left margin moves it from 237 to 312. Its right edge goes from 292 to 367,
    // which leaves the same 8 points on the right.
    parent->setFrame({0, 0, 375, 200});
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 375, 45}));
    EXPECT_EQ(done->frame(), (Rect{312, 4, 55, 35})); // keeps its distance to the right edge
}

TEST_F(WidgetTest, PagingScrollViewsSettleOnPagesAndTellTheirDelegate) {
    struct Recorder : ScrollViewDelegate {
        int scrolls = 0, ends = 0;
        void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
        void scrollViewDidEndDecelerating(ScrollView&) override { ++ends; }
    } recorder;
    auto scroll = std::make_shared<ScrollView>(Rect{0, 100, 300, 200});
    // Three pages of 300 side by side. The content is exactly as tall as the view, so there is
    // room to scroll only sideways, up to 900 - 300 = 600.
    scroll->setContentSize({900, 200});
    scroll->setPagingEnabled(true);
    scroll->setDelegate(&recorder);
    root->view()->addSubview(scroll);
    ASSERT_TRUE(driver.scroll(*scroll, -200)); // a swipe to the left, a little over half a page
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // A negative x moves the content left and so raises the offset. 200 is more than half of a 300
    // wide page, so the view settles on 300 instead of falling back to 0.
    scroll->userScroll(-200, 0);
    EXPECT_EQ(scroll->contentOffset(), (Point{300, 0}));
    scroll->userScroll(-5000, 0);
    EXPECT_EQ(scroll->contentOffset(), (Point{600, 0})); // not past the content
    EXPECT_GE(recorder.scrolls, 2);
    // One end for each of the three scrolls, including the first, which left the offset where it
    // was. The count of scroll events is only bounded from below, since two of the scrolls moved
    // the content.
    EXPECT_EQ(recorder.ends, 3);
}

TEST_F(WidgetTest, ControlsSendTheirEvents) {
    auto segments = std::make_shared<SegmentedControl>(Rect{20, 100, 300, 29}, std::vector<std::string>{"Daily", "Weekly", "Monthly"});
    int changes = 0;
    segments->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    auto pages = std::make_shared<PageControl>(Rect{20, 200, 300, 37});
    pages->setNumberOfPages(3);
    int pageChanges = 0;
    pages->addAction(ControlEvent::ValueChanged, [&](Control&) { ++pageChanges; });
    root->view()->addSubview(segments);
    root->view()->addSubview(pages);
    ASSERT_TRUE(driver.tap("Weekly"));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    // The tap itself still succeeds; only the event is held back, which keeps the count at 1
    // below.
    ASSERT_TRUE(driver.tap("Weekly")); // already selected: no change
    EXPECT_EQ(changes, 1);
    // The page control spans x from 20 to 320, so its middle is at 170 and this point lies in the
    // right half. A tap there steps one page forward, from 0 to 1.
    ASSERT_TRUE(driver.tapAt({300, 218}));
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(pageChanges, 1);
}

TEST_F(WidgetTest, LabelsShrinkToFitTheirWidth) {
    Label label(Rect{0, 0, 60, 20}, "A rather long title");
    // The text is already too wide here, but without the fitting switched on the label keeps its
    // own 17 points.
    EXPECT_EQ(label.effectiveFont().pointSize(), 17);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.5);
    double shrunk = label.effectiveFont().pointSize();
    EXPECT_LT(shrunk, 17);
    // The floor is the font's own size times the scale factor: 17 * 0.5 = 8.5.
    EXPECT_GE(shrunk, 8.5);
    EXPECT_EQ(shrunk, 8.5); // the text does not fit even at the smallest size
    // The size has to be worked out for the new text, whose width is measured in the very font the
    // label then picks.
    label.setText("Save");
    EXPECT_LE(gfx::measureText("Save", label.effectiveFont()).width, 60);
}

// Pictures set to be shown are decoded on workers before their first drawing where frames are
// drawn (a window, or a run once a picture of its screen was asked), and never where no frame
// will show them.
TEST_F(WidgetTest, PicturesSetToBeShownAreDecodedAheadOnlyWhereFramesAreDrawn) {
    // The flag belongs to the whole process, so its value is kept here and put back at the end for
    // the tests that follow.
    const bool before = gfx::framesWillBeDrawn();
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "frames drawn" : "no frames");
        gfx::setFramesWillBeDrawn(drawn);
        testsupport::TempFolder folder;
        // Writes an 8 by 8 red picture and reads it back, because a picture fresh from its file is
        // not decoded yet. The check in here makes sure of that, so a decoded picture further down
        // can only be the work of the view or button it was given to.
        auto fromFile = [&](const std::string& name) {
            const auto file = folder.path() / (name + ".png");
            EXPECT_TRUE(Image::draw({8, 8}, 1, [](DrawingContext& ctx) {
                            ctx.setFillColor(Color::redColor());
                            ctx.fillRect({0, 0, 8, 8});
                        })->writePNG(file));
            auto picture = Image::fromFile(file);
            EXPECT_FALSE(picture->isDecoded());
            return picture;
        };
        const auto shown = fromFile("shown"), normal = fromFile("normal"), pressed = fromFile("pressed"),
                   background = fromFile("background");
        // Neither the view nor the button is put in a window: being set is enough for a picture to
        // count as one to be shown.
        auto view = std::make_shared<ImageView>(Rect{0, 0, 8, 8});
        view->setImage(shown);
        auto button = Button::make(ButtonType::Custom);
        button->setImage(normal, ControlState::Normal);
        // The button is never pressed here, yet the picture for its pressed state is expected to
        // be ready as well.
        button->setImage(pressed, ControlState::Highlighted);
        button->setBackgroundImage(background, ControlState::Normal);
        // Decoding runs on workers. Without the wait the pass with frames could look too early,
        // and the pass without them could miss a decoding that was still to come.
        foundation::waitForBackgroundIdle();
        for (const auto& [name, picture] : {std::pair{"image view", shown}, {"button", normal},
                                            {"pressed button", pressed}, {"button background", background}})
            EXPECT_EQ(picture->isDecoded(), drawn) << name;
        // A picture not decoded ahead is still drawn whole.
        EXPECT_EQ(shown->pixelAt(4, 4), Color::redColor());
    }
    // A picture of the screen asked for means frames are drawn from then on.
    gfx::setFramesWillBeDrawn(false);
    // The flag was cleared just above, so only rendering the screen can have turned it on.
    ASSERT_TRUE(gfx::renderScreen(1));
    EXPECT_TRUE(gfx::framesWillBeDrawn());
    gfx::setFramesWillBeDrawn(before);
}

// A label on screen loads its font and its shrunk sizes on workers ahead of its first drawing
// where frames are drawn; where none will be, nothing is loaded ahead (it is measured as asked).
TEST_F(WidgetTest, LabelsLoadTheirFontsAheadOnlyWhereFramesAreDrawn) {
    const bool before = gfx::framesWillBeDrawn();
    double size = 13.25; // sizes no other test uses, so that each font is new to the process
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "frames drawn" : "no frames");
        gfx::setFramesWillBeDrawn(drawn);
        auto window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        // The counter runs on for the whole process, so the test compares it with its value from
        // just before the label is made, when the window is already up.
        const std::size_t given = gfx::preparedAhead();
        auto label = std::make_shared<Label>(Rect{0, 0, 40, 20}, "A title too long for its room");
        // Steps to 13.5 in the first pass and 13.75 in the second. A size loaded before would not
        // need loading again, and the counter would then say nothing about this label.
        label->setFont(gfx::Font::boldSystemFont(size += 0.25));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.5);
        // The label joins the window only once its font and shrinking are set, as being on screen
        // is what starts the loading.
        window->addSubview(label);
        foundation::waitForBackgroundIdle();
        if (drawn) EXPECT_GE(gfx::preparedAhead(), given + 2) << "the font and the shrunk sizes";
        else EXPECT_EQ(gfx::preparedAhead(), given);
        // Either way the label shows the same shrunk size.
        EXPECT_LT(label->effectiveFont().pointSize(), size);
        // Takes the window off the shared application, so that neither the second pass nor a later
        // test finds it there.
        Application::shared().removeWindow(window.get());
    }
    gfx::setFramesWillBeDrawn(before);
}

// The size shown is the largest on the half-point steps from the font's own down to its
// smallest that fits, whatever the room, the text and its lines.
TEST_F(WidgetTest, ShrunkLabelsTakeTheLargestHalfPointSizeThatFits) {
    // One label to try: the text, its line limit, the height of its room and the smallest scale
    // allowed. A limit of 0 means as many lines as the height takes.
    struct Case {
        const char* text;
        int lines;
        double height;
        double minScale;
    };
    const Case cases[] = {
        {"A rather long title", 1, 20, 0.5},
        {"18 Days Left", 1, 30, 0.3},
        {"Wi", 1, 20, 0.5},
        {"Your period is expected in three days", 2, 44, 0.5},
        {"Your period is expected in three days", 0, 60, 0.4},
    };
    int shrunk = 0;
    for (const auto& c : cases) {
        for (double width = 12; width <= 340; width += 7) {
            Label label(Rect{0, 0, width, c.height}, c.text);
            label.setNumberOfLines(c.lines);
            label.setAdjustsFontSizeToFitWidth(true);
            label.setMinimumScaleFactor(c.minScale);
            const Font font = label.font();
            // Stands when no step fits. The smallest size need not lie on a half-point step: 17 *
            // 0.3 is 5.1, while the last step above it is 5.5, so a label with no room ends at
            // 5.1.
            double expected = font.pointSize() * c.minScale;
            // The tiny allowance keeps the last step when rounding puts the product a hair above
            // it. Halves are exact in a double, so the repeated subtraction does not drift and the
            // sizes can be compared for equality below.
            for (double size = font.pointSize(); size >= font.pointSize() * c.minScale - 1e-9; size -= 0.5) {
                const gfx::TextStyle style = label.textStyle(font.withSize(size));
                // A single line is judged by its width alone. Otherwise the text is wrapped to the
                // width, and both the number of lines and the height have to fit, each measure
                // with a slack of 0.01.
                const bool fits = c.lines == 1
                                      ? gfx::measureText(label.displayedText(), style).width <= width + 0.01
                                      : [&] {
                                            gfx::TextLayout layout(label.displayedText(), style, width, 0);
                                            return (c.lines == 0 || layout.lineCount() <= c.lines) &&
                                                   layout.size().height <= c.height + 0.01;
                                        }();
                // Sizes are tried from large to small, so the first that fits is the largest.
                if (fits) {
                    expected = size;
                    break;
                }
            }
            if (expected < font.pointSize()) ++shrunk;
            EXPECT_EQ(label.effectiveFont().pointSize(), expected) << c.text << " in " << width << " x " << c.height;
        }
    }
    // Keeps the test from passing on labels that fit at full size, where the search for a size is
    // never put to work.
    EXPECT_GT(shrunk, 40) << "the widths make the texts shrink";
}

// Counts edits and notes the links a text view asks about; `allow` is the answer it gives, no at
// first, so one recorder serves both the refused and the permitted tap.
struct TextRecorder : TextViewDelegate {
    std::vector<std::string> urls;
    int changes = 0;
    bool allow = false;
    void didChange(TextView&) override { ++changes; }
    bool shouldInteractWithURL(TextView&, const std::string& url) override {
        urls.push_back(url);
        return allow;
    }
};

TEST_F(WidgetTest, TextViewsEditAndOpenLinks) {
    TextRecorder recorder;
    auto notes = std::make_shared<TextView>(Rect{10, 100, 355, 100});
    notes->setDelegate(&recorder);
    root->view()->addSubview(notes);
    // The tap puts the view in editing, which typing depends on.
    ASSERT_TRUE(driver.tap(*notes));
    ASSERT_TRUE(driver.type("Line one\nLine two"));
    EXPECT_EQ(notes->text(), "Line one\nLine two");
    // One change per character typed: 8 for the first line, 1 for the line break and 8 for the
    // second.
    EXPECT_EQ(recorder.changes, 17);
    notes->resignFirstResponder();

    auto about = std::make_shared<TextView>(Rect{10, 250, 355, 100});
    about->setEditable(false);
    about->setDetectsLinks(true);
    about->setText("More at https://example.org/help today.");
    about->setDelegate(&recorder);
    root->view()->addSubview(about);
    // The driver finds the link by its own text, which ends at the space before the last word.
    ASSERT_TRUE(driver.tap("https://example.org/help"));
    EXPECT_EQ(recorder.urls, (std::vector<std::string>{"https://example.org/help"}));
    EXPECT_TRUE(Application::shared().openedURLs().empty()); // the delegate said no
    recorder.allow = true;
    ASSERT_TRUE(driver.tap("https://example.org/help"));
    // Just one entry: the refused tap was not kept and opened later.
    EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"https://example.org/help"}));
}

// Serves as both the rows of the results table and the filter behind them. A new search text
// refills `found`, and the row methods read only from there, so the list must be rebuilt before
// the table reloads.
struct Fruit : TableViewDataSource, SearchDisplayDelegate {
    std::vector<std::string> all{"Apple", "Apricot", "Banana"};
    std::vector<std::string> found;
    int numberOfRows(TableView&, int) override { return static_cast<int>(found.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText(found[ip.row]);
        return cell;
    }
    // Keeps the names that begin with the text, with case counting: "Ap" finds Apple and Apricot
    // but not Banana, and an empty text finds all three. Returning true asks for the table to be
    // reloaded with the new list.
    bool shouldReloadTableForSearchString(SearchController&, const std::string& text) override {
        found.clear();
        for (auto& f : all)
            if (f.rfind(text, 0) == 0) found.push_back(f);
        return true;
    }
};

TEST_F(WidgetTest, ASearchShowsItsResultsTableWhileActive) {
    Fruit fruit;
    auto bar = std::make_shared<SearchBar>(Rect{0, 64, 375, 44});
    root->view()->addSubview(bar);
    // The controller is handed plain pointers to `fruit`, which is declared first and therefore
    // outlives it.
    SearchController search(bar, root.get());
    search.setSearchResultsDataSource(&fruit);
    search.setDelegate(&fruit);
    ASSERT_TRUE(driver.tap("Search"));
    EXPECT_TRUE(search.isActive());
    ASSERT_TRUE(driver.type("Ap"));
    EXPECT_TRUE(driver.shows("Apricot"));
    EXPECT_FALSE(driver.shows("Banana"));
    EXPECT_EQ(search.searchResultsTableView()->numberOfRows(0), 2);
    // Cancelling undoes all of it: the search is no longer active, the results table goes and the
    // bar's text is emptied.
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(search.isActive());
    EXPECT_FALSE(driver.shows("Apricot"));
    EXPECT_EQ(bar->text(), "");
}

TEST_F(WidgetTest, AnAlertControllerRunsTheActionAfterItsDismissal) {
    std::vector<std::string> log;
    auto alert = std::make_shared<AlertController>("Error", "No internet connection.", AlertControllerStyle::Alert);
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [&] { log.push_back("cancel"); }});
    alert->addAction({"Logout", AlertActionStyle::Default, [&] { log.push_back("logout"); }});
    root->presentViewController(alert, true);
    // The alert is presented with an animation, which has to end before the screen is read.
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), alert.get());
    EXPECT_NE(driver.dump().find("Alert \"Error\" message=\"No internet connection.\""), std::string::npos);
    // From here the driver no longer lets the screen settle after an action, so the test can look
    // at the moment between the press and the end of the dismissal. The log must still be empty
    // then; once time has moved on, the action has run and the alert is gone.
    driver.setSettles(false);
    ASSERT_TRUE(driver.pressAlertButton("Logout"));
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"logout"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.alert(), nullptr);
}

TEST_F(WidgetTest, NavigationItemsShowAsBarButtons) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Custom Alert");
    int saves = 0;
    auto save = std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Plain, [&] { ++saves; });
    screen->navigationItem().setRightBarButtonItem(save);
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav->viewControllers().front()->setTitle("Reminders");
    show(nav);
    nav->pushViewController(screen, false);
    std::string dump = driver.dump();
    // The bar takes its title from the top controller, its back button from the title of the one
    // below, and then the right item. The line breaks and indents are part of the match, so a
    // change to the dump's layout breaks it.
    EXPECT_NE(dump.find("NavigationBar \"Custom Alert\"\n      Button \"Reminders\"\n      Button \"Save\""), std::string::npos) << dump;
    // The item is changed while its button is on screen, and the button has to follow. The count
    // of 1 further down also shows that the tap on the disabled button saved nothing.
    save->setEnabled(false);
    EXPECT_FALSE(driver.tap("Save"));
    save->setEnabled(true);
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(nav->topViewController()->title(), "Reminders");
    // Only the first controller is left, so there is nothing to go back to.
    EXPECT_FALSE(driver.back());
}

} // namespace
