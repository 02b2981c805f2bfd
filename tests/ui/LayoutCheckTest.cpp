/*
 * Builds small screens with a known layout flaw, or with none, and checks what the driver's layout
 * check says about them. A case hands a build function to the fixture, which shows it under a
 * navigation bar in place of the last screen, lets the driver settle and reads the lines back. A
 * line counts as a match when it holds both the flaw's wording and the quoted text. Cases with an
 * empty flaw guard the other side: layouts that come close to a flaw but must bring no line.
 * Coordinates matter throughout, on a screen 375 points wide.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/ui/UITestSupport.h"

namespace {

using namespace ui;

// Puts the lines into one indented block for failure messages; no lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += "  " + l + "\n";
    return out;
}

// Both parts must stand in the same line, so a flaw told of one text cannot vouch for another. An
// empty `start` is found in any line, which lets a caller ask whether a text is named under any
// flaw at all.
bool reports(const std::vector<std::string>& lines, const std::string& start, const std::string& text) {
    for (auto& l : lines)
        if (l.find(start) != std::string::npos && l.find(quote(text)) != std::string::npos) return true;
    return false;
}

// A screen that builds its views with a function, under a navigation bar.
class BuiltScreen : public ViewController {
public:
    explicit BuiltScreen(std::function<void(View&)> build) : build_(std::move(build)) {}
    // The function runs when the view loads, not when the screen is made, so what it captures by
    // reference must still be alive once the screen is shown.
    void viewDidLoad() override { build_(*view()); }

private:
    // Held as long as the screen, and its captures with it. The table cases need this: they give
    // the table the bare pointer `rows.get()`, and the captured shared_ptr keeps that source alive
    // after the test's own variable is gone, while the fixture's window still shows the screen.
    std::function<void(View&)> build_;
};

// A table of rows named "Row N"; the table's content inset is given.
class RowsScreen : public ViewController, public TableViewDataSource {
public:
    explicit RowsScreen(EdgeInsets inset) : inset_(inset) {}
    void viewDidLoad() override {
        table_ = std::make_shared<TableView>(view()->bounds());
        // The frame is taken from the view's size at load time; the mask lets the table follow if
        // the view is resized later.
        table_->setAutoresizingMask(Autoresizing::FlexibleSize);
        table_->setDataSource(this);
        table_->setContentInset(inset_);
        view()->addSubview(table_);
    }
    // At 44 points a row, 30 rows come to 1320 points, far more than the screen shows, so the
    // table has something to scroll.
    int numberOfRows(TableView&, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("row", path);
        // A reused cell can still carry an earlier row's text, so the text is set on each call.
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }

private:
    EdgeInsets inset_;
    std::shared_ptr<TableView> table_;
};

// Rows named "Row N" for a table built in a fixture.
class RowsSource : public TableViewDataSource {
public:
    int numberOfRows(TableView&, int) override { return 30; }
    // Same cells as in RowsScreen, but apart from any controller, so that a case can place the
    // table and its covering views by hand.
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("row", path);
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
};

class LayoutCheckTest : public uitest::UITest {
protected:
    void TearDown() override {
        // The keyboard's state is static and would outlive the test that raised it; it is put back
        // before the base class takes its own things down.
        Keyboard::reset();
        uitest::UITest::TearDown();
    }

    // Shows the screen in place of the one shown before.
    void showAlone(std::shared_ptr<ViewController> root) {
        // The old window goes first, so that the check reads the new screen alone. On the first
        // call there is none to remove.
        if (window_) Application::shared().removeWindow(window_.get());
        window_ = show(std::move(root));
        // Layout has to come to rest before anyone reads frames or flaws; callers that push
        // another screen afterwards must settle again.
        driver.settle();
    }

    // Shows a screen built by `build` in a navigation controller and returns the check's lines.
    std::vector<std::string> flawsOf(std::function<void(View&)> build) {
        // The build function has run by the time this returns, since showing the screen loads its
        // view. Tests may therefore let it fill in their local variables.
        auto screen = std::make_shared<BuiltScreen>(std::move(build));
        screen->setTitle("Fixture");
        showAlone(std::make_shared<NavigationController>(screen));
        return driver.layoutFlaws();
    }

    // A screen built for the case, and the one line it must bring ("" flaw: none at all).
    struct Case {
        const char* name;
        std::function<void(View&)> build;
        const char* flaw; // what the line says, "" for a screen without flaws
        // Borrowed, not copied: a case that passes `about.c_str()` needs the string to outlive the
        // table of cases.
        const char* text;
    };
    template <std::size_t N>
    void expectFlaws(const Case (&cases)[N]) {
        // Each case gets a fresh screen, and the trace puts its name into any failure.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto lines = flawsOf(c.build);
            // The flaw is looked for as ": cut ", with the colon before and the space after, so
            // that the word is not found inside a longer one. Further lines beside the expected
            // one do not fail the case; a case with an empty flaw fails on any line.
            if (*c.flaw) EXPECT_TRUE(reports(lines, std::string(": ") + c.flaw + " ", c.text)) << joined(lines);
            else EXPECT_TRUE(lines.empty()) << joined(lines);
        }
    }

    // Remembered so that the next showAlone can take it away; null until the first screen is
    // shown.
    std::shared_ptr<Window> window_;

    // Static, so that the build functions can call it without capturing the fixture. The font is
    // fixed at 17 points because the cases' frames are chosen for that size; smaller captions and
    // larger marks set their own afterwards.
    static std::shared_ptr<Label> label(Rect frame, const std::string& text) {
        auto l = std::make_shared<Label>(frame, text);
        l->setFont(Font::systemFont(17));
        return l;
    }
};

// A view that draws a text itself at a point of its own, as a chart draws its numbers; with
// `clipsItself` it clips what it draws to its bounds.
class DrawsText : public View {
public:
    // `at` is in the view's own coordinates, so a negative x or a y near the height makes the text
    // leave the view.
    DrawsText(Rect frame, std::string text, Point at, bool clipsItself = false)
        : View(frame), text_(std::move(text)), at_(at), clipsItself_(clipsItself) {}
    void draw(DrawingContext& ctx, const Rect&) override {
        // The clip must be set before the text is drawn, or it would not hold the text back.
        if (clipsItself_) ctx.clipToRect(bounds());
        ctx.drawText(text_, at_, Font::boldSystemFont(13), Color::black());
    }

private:
    std::string text_;
    Point at_;
    bool clipsItself_;
};

// Ink covers the whole image, so wherever such a picture meets a text there is something drawn
// under or over it.
ImageRef filled(Size size) {
    return Image::draw(size, 2, [size](DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(200, 0, 0));
        ctx.fillRect({0, 0, size.width, size.height});
    });
}

// A picture clear but for its top `inked` points (keys with room for captions under them).
ImageRef inkedAtTop(Size size, double inked) {
    return Image::draw(size, 2, [size, inked](DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(200, 0, 0));
        ctx.fillRect({0, 0, size.width, inked});
    });
}

// A picture without an alpha channel (as a PNG of opaque pixels loads), of one colour.
ImageRef opaquePiece(Size size) {
    // Cairo sizes its surfaces in pixels, so the size in points is converted for scale 2 first,
    // while the drawing below goes on in points. RGB24 stores no alpha, so the image counts as
    // opaque by its format, not by what is drawn on it.
    const auto [w, h] = Image::pixelSize(size, 2);
    return Image::drawOn(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), 2, [size](DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(253, 253, 253));
        ctx.fillRect({0, 0, size.width, size.height});
    });
}

// The frame need not match the image: the bubble case puts a piece 23 points wide into a frame of
// 262.
std::shared_ptr<ImageView> picture(ImageRef image, Rect frame) {
    auto view = std::make_shared<ImageView>(std::move(image));
    view->setFrame(frame);
    return view;
}

// The order of addSubview decides the wording: a later view lies on top, so a picture added after
// a text covers it, while a text added after a picture is drawn over it. The last case gathers
// near misses that must bring no line.
TEST_F(LayoutCheckTest, FindsTextsThatCannotBeReadWhole) {
    const Case cases[] = {
        {"a label narrower than its text", [](View& v) { v.addSubview(label({20, 100, 60, 30}, "Predict Periods")); },
         "cut", "Predict Periods"},
        {"a label squeezed to no height", [](View& v) { v.addSubview(label({20, 100, 150, 0}, "Save")); }, "cut", "Save"},
        {"three lines in a frame for two",
         [](View& v) {
             // Zero lines means no limit, so the text wraps as far as it needs; the 44 points of
             // height hold two lines of 17-point text, and the third is lost.
             auto l = label({20, 100, 120, 44}, "one two three four five six seven eight nine ten");
             l->setNumberOfLines(0);
             v.addSubview(l);
         },
         "cut", "one two three four five six seven eight nine ten"},
        {"two sibling texts drawn over each other",
         [](View& v) {
             // The first frame runs from x 20 to 170 and the second starts at x 100, ten points
             // lower, so the letters themselves meet and not just the frames.
             v.addSubview(label({20, 100, 150, 30}, "Cervix position"));
             v.addSubview(label({100, 110, 150, 30}, "High"));
         },
         "overlap", "Cervix position"},
        {"a picture drawn over the end of a text",
         [](View& v) {
             // Added after the label, so it lies on top; it spans x 110 to 140, where the text's
             // last letters are.
             v.addSubview(label({20, 100, 150, 30}, "12 Days Left"));
             auto flower = std::make_shared<ImageView>(filled({30, 30}));
             flower->setFrame({110, 100, 30, 30});
             v.addSubview(flower);
         },
         "covered", "12 Days Left"},
        {"a caption drawn over the keys of the picture before it",
         [](View& v) {
             // The ink runs from y 100 to 130 and the caption's frame from 119 to 140, so the
             // small letters in the middle of that frame touch the keys.
             v.addSubview(picture(inkedAtTop({200, 40}, 30), {100, 100, 200, 40}));
             auto caption = label({110, 119, 55, 21}, "Low");
             caption->setFont(Font::systemFont(9));
             v.addSubview(caption);
         },
         "drawn over", "Low"},
        {"a text drawn over part of the switch before it",
         [](View& v) {
             // The switch starts at x 250 and the label, running from 190 to 310, is drawn after
             // it, so the word's end lands on the switch. Lying on part of a control is the flaw
             // here; a text wholly on a picture passes in the last case.
             v.addSubview(std::make_shared<Switch>(Rect{250, 100, 51, 31}));
             v.addSubview(label({190, 100, 120, 30}, "Ovulated"));
         },
         "drawn over", "Ovulated"},
        {"a clipping label's mark cut by the clipping view it spills out of",
         [](View& v) {
             // The mark's font is too big for its 12-point frame, and the Clip mode lets the glyph
             // be drawn past it. What cuts the glyph is this box, just 14 points wide, that clips
             // its contents.
             auto box = std::make_shared<View>(Rect{20, 100, 14, 30});
             box->setClipsToBounds(true);
             auto mark = label({0, 5, 12, 18}, "<");
             mark->setFont(Font::systemFont(22));
             mark->setLineBreakMode(LineBreakMode::Clip);
             box->addSubview(mark);
             v.addSubview(box);
         },
         "clipped", "<"},
        {"a text under the navigation bar", [](View& v) { v.addSubview(label({20, 30, 150, 30}, "Hidden heading")); },
         "under NavigationBar", "Hidden heading"},
        {"a text past the screen's edge", [](View& v) { v.addSubview(label({330, 200, 150, 30}, "Far right")); },
         "off screen", "Far right"},
        {"a text cut by a clipping superview",
         [](View& v) {
             // The box ends 20 points down while its label is 30 high, so the lower part of the
             // word is cut by the box and not by the label's own frame.
             auto box = std::make_shared<View>(Rect{20, 100, 100, 20});
             box->setClipsToBounds(true);
             box->addSubview(label({0, 0, 90, 30}, "Tall"));
             v.addSubview(box);
         },
         "clipped", "Tall"},
        {"a text on its picture, a text beside another and a short text: readable",
         [](View& v) {
             // Picture and text share one frame and the picture comes first, so the text lies
             // whole on an even ground.
             auto plate = std::make_shared<ImageView>(filled({200, 60}));
             plate->setFrame({20, 100, 200, 60});
             v.addSubview(plate);
             v.addSubview(label({20, 100, 200, 60}, "3 Days Left"));
             v.addSubview(label({20, 200, 100, 30}, "Left"));
             v.addSubview(label({130, 200, 100, 30}, "Right"));
             // A wide frame whose text is short meets nothing.
             auto centred = label({0, 240, 375, 30}, "Centred");
             // Centred about x 187.5, the short word ends well before x 300, where "Side" begins,
             // although the two frames overlap there.
             centred->setTextAlignment(TextAlignment::Center);
             v.addSubview(centred);
             v.addSubview(label({300, 240, 60, 30}, "Side"));
             // A caption on the clear foot of the picture before it.
             v.addSubview(picture(inkedAtTop({200, 40}, 20), {100, 300, 200, 40}));
             // The ink stops at y 120, one point below the top of the caption's frame at 119. The
             // frames meet but the letters sit lower, on the clear part; with 30 inked points, as
             // in the earlier case, they would not.
             auto caption = label({110, 319, 55, 21}, "High");
             caption->setFont(Font::systemFont(9));
             v.addSubview(caption);
             // A clipping label's mark drawn whole a little past its frame.
             auto mark = label({20, 350, 12, 18}, ">");
             // The same size and mode as the "<" above, but with no small clipping box around it,
             // so the glyph is seen whole.
             mark->setFont(Font::systemFont(22));
             mark->setLineBreakMode(LineBreakMode::Clip);
             v.addSubview(mark);
             // A text hidden whole by a panel slid up over it, the panel's own text over it.
             v.addSubview(label({20, 400, 150, 30}, "Ovulated Today"));
             // The panel covers y 380 to 580 and so hides the label at 400 to 430 entirely. Its
             // own text lands at y 405, right over the hidden one, and must not count as an
             // overlap, because the lower text is not seen.
             auto panel = std::make_shared<View>(Rect{0, 380, 375, 200});
             panel->setBackgroundColor(Color::whiteColor());
             panel->addSubview(label({15, 25, 90, 21}, "Position"));
             v.addSubview(panel);
         },
         "", ""},
    };
    expectFlaws(cases);
}

// Texts a view draws itself are read against that view: a number drawn past its edge is seen
// spilling over whatever lies beside it, even where the screen still holds it.
TEST_F(LayoutCheckTest, FindsTextsAViewDrawsPastItself) {
    // The view spans x 20 to 320. A number starting at 280 inside it has 20 points left before the
    // edge, too few for four bold digits, yet it stays on the 375-point screen. At -12 it starts
    // at x 8, also on the screen, and at y 34 it has 6 points of height left.
    const Case cases[] = {
        {"a number drawn past the view's right edge",
         [](View& v) { v.addSubview(std::make_shared<DrawsText>(Rect{20, 100, 300, 40}, "1016", Point{280, 10})); },
         "past its view", "1016"},
        {"a number drawn past the view's left edge",
         [](View& v) { v.addSubview(std::make_shared<DrawsText>(Rect{20, 100, 300, 40}, "101", Point{-12, 10})); },
         "past its view", "101"},
        {"a number drawn under the view's bottom",
         [](View& v) { v.addSubview(std::make_shared<DrawsText>(Rect{20, 100, 300, 40}, "28", Point{100, 34})); },
         "past its view", "28"},
        {"a number inside the view, and one the view clips to itself: readable",
         [](View& v) {
             v.addSubview(std::make_shared<DrawsText>(Rect{20, 100, 300, 40}, "28", Point{100, 10}));
             // Text and point repeat the first case; the clip alone makes the difference, as
             // nothing is drawn beyond the edge.
             v.addSubview(std::make_shared<DrawsText>(Rect{20, 200, 300, 40}, "1016", Point{280, 10}, true));
         },
         "", ""},
    };
    expectFlaws(cases);
}

// The check reads the screen as it is drawn: the ink of each line, what its superviews clip,
// and what opaque views drawn later hide.
TEST_F(LayoutCheckTest, JudgesWhatThePersonSees) {
    // Long enough to wrap at the screen's width, so the text views below hold several lines.
    const std::string about = "Menolia keeps track of your periods, your cycle and how you feel from day to day.";
    // Shared by the table cases, whose functions capture it by value and so keep it alive with the
    // screen.
    auto rows = std::make_shared<RowsSource>();
    const Case cases[] = {
        {"a date whose second line is blank, over the device named under it",
         [](View& v) {
             // The frames share y 126 to 149, but the date's second line is a single space and
             // leaves no ink there for the device's name to meet.
             auto date = label({15, 105, 300, 44}, "2/6/24, 9:00 AM\n ");
             date->setNumberOfLines(2);
             v.addSubview(date);
             auto device = label({15, 126, 230, 24}, "Ann's phone");
             device->setFont(Font::systemFont(14));
             v.addSubview(device);
         },
         "", ""},
        {"a message's sender over the opaque pieces of its bubble",
         [](View& v) {
             // Two pieces side by side: 59 to 82, then 82 to 344. The sender's label starts at 72
             // and so crosses the seam, lying partly on each piece. Comparing x with 59 is exact,
             // since it is the same literal.
             for (double x : {59.0, 82.0})
                 v.addSubview(picture(opaquePiece({23, 19}), {x, 118, x == 59 ? 23.0 : 262.0, 19}));
             auto sender = label({72, 121, 192, 17}, "Vic");
             sender->setFont(Font::systemFont(13));
             v.addSubview(sender);
         },
         "", ""},
        {"the digits of a keypad slid up over the switches it hides",
         [](View& v) {
             // The digit is centred at x 312.5 and its label spans y 410 to 460, right where the
             // switch is. The keypad between them hides the switch whole, so the digit is drawn
             // over the keypad and not over a control.
             v.addSubview(std::make_shared<Switch>(Rect{310, 425, 51, 31}));
             auto keypad = std::make_shared<View>(Rect{0, 400, 375, 216});
             keypad->setBackgroundColor(Color::white(0.85));
             auto key = label({250, 10, 125, 50}, "3");
             key->setTextAlignment(TextAlignment::Center);
             keypad->addSubview(key);
             v.addSubview(keypad);
         },
         "", ""},
        {"a text view's first lines under the navigation bar",
         [about](View& v) {
             auto text = std::make_shared<TextView>(v.bounds());
             // Without the adjustment the text begins at the top of the screen, behind the bar,
             // and its resting place is already as low as scrolling brings it. Hence "out of
             // reach" and not "under NavigationBar".
             text->setContentInsetAdjustmentBehavior(ContentInsetAdjustment::Never);
             text->setEditable(false);
             text->setText(about);
             v.addSubview(text);
         },
         "out of reach", about.c_str()},
        {"a text view that scrolls clear of the navigation bar",
         [about](View& v) {
             auto text = std::make_shared<TextView>(v.bounds());
             // Frame and text are those of the case before; the automatic inset alone lets the
             // first lines rest below the bar.
             text->setContentInsetAdjustmentBehavior(ContentInsetAdjustment::Automatic);
             text->setEditable(false);
             text->setText(about);
             v.addSubview(text);
         },
         "", ""},
        {"a text half under an opaque view drawn after it",
         [](View& v) {
             v.addSubview(label({20, 100, 150, 30}, "Water Intake"));
             // Covers y 70 to 115, the upper half of the label at 100 to 130. Nothing here
             // scrolls, so the text is simply covered.
             auto header = std::make_shared<View>(Rect{0, 70, 375, 45});
             header->setBackgroundColor(Color::whiteColor());
             v.addSubview(header);
         },
         "covered", "Water Intake"},
        {"a table's first row half under a header drawn over its top",
         [rows](View& v) {
             auto table = std::make_shared<TableView>(Rect{0, 64, 375, 500});
             table->setDataSource(rows.get());
             v.addSubview(table);
             // Hides the top 20 points of the first 44-point row. The table already rests at its
             // top, so no scrolling brings Row 0 further down, and the line speaks of reach
             // instead of covering.
             auto header = std::make_shared<View>(Rect{0, 64, 375, 20});
             header->setBackgroundColor(Color::whiteColor());
             v.addSubview(header);
         },
         "out of reach", "Row 0"},
        {"a list left resting past its end, a row half cut at its top",
         [](View& v) {
             auto list = std::make_shared<ScrollView>(Rect{0, 64, 375, 300});
             list->setContentSize({375, 600});
             for (int row = 0; row < 20; ++row)
                 list->addSubview(label({15, 30.0 * row, 200, 30}, "Row " + std::to_string(row)));
             v.addSubview(list);
             // Content of 600 in a frame of 300 allows offsets up to 300, so 340 is 40 past the
             // end. Row 11 spans 330 to 360 and loses its top 10 points there.
             list->setContentOffset({0, 340});
         },
         "past its end", "Row 11"},
        {"a table's rows hidden whole by a panel slid up over them",
         [rows](View& v) {
             auto table = std::make_shared<TableView>(Rect{0, 64, 375, 603});
             table->setDataSource(rows.get());
             v.addSubview(table);
             // Six rows of 44 points stay in view and the panel starts at 64 + 264 = 328, exactly
             // where the seventh begins. No row is cut in half; moving this edge by a few points
             // would leave one partly covered.
             auto panel = std::make_shared<View>(Rect{0, 64 + 44 * 6, 375, 603 - 44 * 6});
             panel->setBackgroundColor(Color::whiteColor());
             v.addSubview(panel);
         },
         "", ""},
    };
    expectFlaws(cases);
}

// Scrolling content under the keyboard is judged by reach, as under a bar: a footer that
// scrolling brings above the keyboard is fine.
TEST_F(LayoutCheckTest, ATextUnderTheKeyboardIsReportedAndOneAboveItIsNot) {
    // Kept outside the build function so that the test can give the field the focus once the
    // screen is up.
    std::shared_ptr<TextField> field;
    auto lines = flawsOf([&field](View& v) {
        field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
        v.addSubview(field);
        v.addSubview(label({20, 500, 200, 30}, "Done"));
        v.addSubview(label({20, 200, 200, 30}, "Notes"));
        auto scroll = std::make_shared<ScrollView>(Rect{0, 250, 375, 417});
        scroll->setContentSize({375, 417});
        // In the window this lies at y 580, lower still than "Done" at 500, so the keyboard covers
        // it too. Being inside a scroll view is what keeps it out of the report.
        scroll->addSubview(label({20, 330, 200, 30}, "Log in here"));
        v.addSubview(scroll);
    });
    // With the keyboard down the screen must be free of flaws, so that what is reported later
    // comes from the keyboard.
    EXPECT_TRUE(lines.empty()) << joined(lines);
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.settle();
    lines = driver.layoutFlaws();
    EXPECT_TRUE(reports(lines, ": under the keyboard ", "Done")) << joined(lines);
    // The empty start rules out a line of any kind about this text, not just one about the
    // keyboard.
    EXPECT_FALSE(reports(lines, "", "Notes")) << joined(lines);
    EXPECT_FALSE(reports(lines, "", "Log in here")) << joined(lines);
}

// Scrolling content is judged by what scrolling can show: rows below the screen are fine, rows
// that no offset brings out from under the table's top edge are not.
TEST_F(LayoutCheckTest, ScrollingContentIsJudgedByWhatScrollingCanShow) {
    showAlone(std::make_shared<NavigationController>(std::make_shared<RowsScreen>(EdgeInsets{0, 0, 0, 0})));
    auto lines = driver.layoutFlaws();
    EXPECT_TRUE(lines.empty()) << joined(lines);
    ASSERT_TRUE(driver.scroll(-100));
    lines = driver.layoutFlaws();
    EXPECT_TRUE(lines.empty()) << "rows scrolled under the bar can come back\n" << joined(lines);

    // A top inset of -30 lets the table rest with 30 points of content above its visible edge.
    // That hides most of Row 0, which is 44 points high, for good, while Row 1 begins 14 points
    // below the edge and is whole.
    showAlone(std::make_shared<NavigationController>(std::make_shared<RowsScreen>(EdgeInsets{-30, 0, 0, 0})));
    lines = driver.layoutFlaws();
    EXPECT_TRUE(reports(lines, ": out of reach ", "Row 0")) << joined(lines);
    EXPECT_FALSE(reports(lines, "", "Row 1")) << joined(lines);
}

// The title takes the room between the items the bar actually shows.
TEST_F(LayoutCheckTest, NavigationBarTitlesUseTheRoomBetweenTheBarItems) {
    // Local to this test, where it hides the fixture's own Case; expectFlaws does not take it.
    struct Case {
        const char* below;    // the screen below (the back button's title), "" for none
        const char* right;    // the right item's title, "" for none
        const char* title;
        bool centred;         // in the bar's middle
        bool shrunk;          // drawn smaller than the bar's font
    };
    // Two long titles beside a back button must move off the middle to keep their size; "FAQ" is
    // short enough to stay there with the same button. With items on both sides the last one has
    // to shrink as well.
    const Case cases[] = {
        {"Settings", "", "Data Share with Partner", false, false},
        {"Settings", "", "Basal Body Temperature", false, false},
        {"", "Save", "Email Preferences", true, false},
        {"Back", "Done", "Add New Symptom", true, false},
        {"Settings", "", "FAQ", true, false},
        {"Settings", "Save", "Activate Calorie Counting", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto top = std::make_shared<ViewController>();
        top->setTitle(c.title);
        if (*c.right) top->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(c.right, BarButtonItemStyle::Plain, [] {}));
        std::shared_ptr<NavigationController> nav;
        if (*c.below) {
            auto below = std::make_shared<ViewController>();
            below->setTitle(c.below);
            nav = std::make_shared<NavigationController>(below);
            showAlone(nav);
            // Pushed after the first screen is up, so that the bar shows a back button with that
            // screen's title; showAlone settled before the push, hence the second settle.
            nav->pushViewController(top, false);
            driver.settle();
        } else {
            nav = std::make_shared<NavigationController>(top);
            showAlone(nav);
        }
        auto lines = driver.layoutFlaws();
        EXPECT_TRUE(lines.empty()) << joined(lines);
        // Null when nothing is found or when the view found is not a Label; the assertion then
        // stops before the pointer is used.
        auto title = std::dynamic_pointer_cast<Label>(driver.find(c.title));
        ASSERT_NE(title, nullptr);
        Rect f = title->frameInWindow();
        // Compared with the flag in both directions: a title expected off the middle fails if it
        // is centred. 187.5 is half of the screen's 375 points, with one point allowed for
        // rounding.
        EXPECT_EQ(std::abs(f.midX() - 187.5) <= 1, c.centred) << f.x << " " << f.width;
        EXPECT_EQ(title->effectiveFont().pointSize() < 17, c.shrunk) << title->effectiveFont().pointSize();
        // Holds for each title, shrunk or not: the bar may go down to this size and no further.
        EXPECT_GE(title->effectiveFont().pointSize(), 17 * NavigationBar::kTitleMinimumScale);
        // Clear of the items on both sides.
        for (auto& item : nav->navigationBar().dumpSubviews())
            EXPECT_FALSE(item->frameInWindow().intersects(f)) << item->describe();
    }
}

// A title too long for any size is cut only once it is as small as the bar allows.
TEST_F(LayoutCheckTest, ANavigationBarTitleShrinksToTheBarsMinimumBeforeItIsCut) {
    auto below = std::make_shared<ViewController>();
    below->setTitle("Settings");
    auto top = std::make_shared<ViewController>();
    top->setTitle("A title far too long for any navigation bar on this screen");
    top->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Plain, [] {}));
    auto nav = std::make_shared<NavigationController>(below);
    show(nav);
    nav->pushViewController(top, false);
    driver.settle();
    // Found by its full text, even though the bar draws it shortened.
    auto title = std::dynamic_pointer_cast<Label>(driver.find(top->title()));
    ASSERT_NE(title, nullptr);
    // Equal, not merely at least: a title cut at a larger size would mean that the bar gave up
    // room it could still have won by shrinking.
    EXPECT_DOUBLE_EQ(title->effectiveFont().pointSize(), 17 * NavigationBar::kTitleMinimumScale);
    EXPECT_TRUE(reports(driver.layoutFlaws(), ": cut ", top->title()));
}

} // namespace
