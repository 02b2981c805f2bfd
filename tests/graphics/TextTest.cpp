#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf8.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextView.h"

using namespace gfx;

namespace {

TEST(TextTest, TheSameTextAlwaysMeasuresTheSame) {
    const std::string text = "There was a problem communicating with the server.  Please try again.";
    Size first = measureText(text, Font::systemFont(17), 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(measureText(text, Font::systemFont(17), 200), first);
    // And a label sized to fit agrees with it, rounded up.
    ui::Label label(Rect{0, 0, 200, 0}, text);
    label.setNumberOfLines(0);
    Size fit = label.sizeThatFits({200, 0});
    EXPECT_EQ(fit.width, std::ceil(first.width));
    EXPECT_EQ(fit.height, std::ceil(first.height));
}

TEST(TextTest, LinesStackAtTheFontsLineHeight) {
    Font font = Font::systemFont(17);
    EXPECT_GT(font.lineHeight(), 17);
    EXPECT_LT(font.lineHeight(), 17 * 1.4);
    EXPECT_NEAR(font.lineHeight(), font.ascender() + font.descender(), 1e-9);
    Size one = measureText("Hello", font);
    EXPECT_NEAR(one.height, font.lineHeight(), 0.01);
    Size three = measureText("one two three four five six seven eight nine ten", font, 80);
    EXPECT_NEAR(three.height / font.lineHeight(), std::round(three.height / font.lineHeight()), 0.01);
    EXPECT_GT(three.height, 2 * font.lineHeight());
    EXPECT_LE(three.width, 80);
    // Limited to two lines.
    EXPECT_NEAR(measureText("one two three four five six seven eight nine ten", font, 80, 2).height, 2 * font.lineHeight(), 0.01);
    EXPECT_EQ(measureText("", font), (Size{0, 0}));
}

// Every face at sizes the screens use: a font's metrics are those of the lines it lays out.
TEST(TextTest, EveryFacesLineHeightIsTheHeightOfItsLines) {
    for (const char* name : {"System", "System-Bold", "System-Italic", "Georgia", "Georgia-Bold", "Courier"}) {
        for (double size : {9.0, 12.5, 17.0, 34.0}) {
            const Font font = Font::named(name, size);
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
            EXPECT_GT(font.ascender(), 0.6 * size);
            EXPECT_GT(font.descender(), 0.1 * size);
            const Size line = measureText("Hqgj", font);
            EXPECT_NEAR(line.height, font.lineHeight(), 1e-3);
            EXPECT_NEAR(measureText("Hqgj Hqgj", font, line.width + 1).height, 2 * font.lineHeight(), 1e-3);
        }
    }
}

// Fonts loaded ahead on workers while the main thread lays out and draws text in the same
// faces and sizes: every text measures and draws as it does with nothing loading beside it.
TEST(TextTest, FontsLoadedAheadChangeNothingTextShows) {
    const char* names[] = {"System", "System-Bold", "Georgia-Italic", "Courier-Bold"};
    auto fontAt = [&](int i) { return Font::named(names[i % 4], 9.25 + 0.75 * i); };
    auto drawAll = [&] {
        return Image::draw({300, 40}, 2, [&](DrawingContext& ctx) {
            for (int i = 0; i < 24; ++i) {
                TextStyle style;
                style.font = fontAt(i);
                ctx.drawText("Day 12 of 28", {static_cast<double>(i % 6) * 50, 0, 50, 40}, style, 2);
            }
        });
    };
    std::vector<Size> sizes;
    const bool framesDrawn = framesWillBeDrawn();
    setFramesWillBeDrawn(true); // as in a window: the fonts are loaded ahead
    for (int i = 0; i < 24; ++i) prepareFont(fontAt(i));
    setFramesWillBeDrawn(framesDrawn);
    for (int i = 0; i < 24; ++i) sizes.push_back(measureText("Day 12 of 28", fontAt(i), 60));
    const auto drawn = drawAll();
    foundation::waitForBackgroundIdle();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(measureText("Day 12 of 28", fontAt(i), 60), sizes[i]) << i;
    const auto again = drawAll();
    for (int y = 0; y < drawn->pixelHeight(); ++y)
        for (int x = 0; x < drawn->pixelWidth(); ++x)
            ASSERT_EQ(drawn->pixelAt(x, y), again->pixelAt(x, y)) << x << ", " << y;
}

// The first row, from the top, with ink at or below `from`.
int inkRowFrom(const Image& picture, int from) {
    for (int y = from; y < picture.pixelHeight(); ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x)
            if (picture.pixelAt(x, y).alpha > 0.5) return y;
    return -1;
}

TEST(TextTest, AnEmptyLineIsDrawnAsHighAsAWrittenOne) {
    // The last line starts as far down with a blank line as with a written one, drawn as a label
    // draws (wrapping, a line limit) at both scales.
    for (double scale : {1.0, 2.0}) {
        for (double size : {9.0, 15.0, 17.0}) {
            Font font = Font::systemFont(size);
            auto lastLineTop = [&](const std::string& text) {
                TextLayout layout(AttributedString(text), TextStyle{font}, 300, 1000);
                auto picture = Image::draw({300, 4 * font.lineHeight()}, scale,
                                           [&](DrawingContext& ctx) { layout.draw(ctx.cairo(), {0, 0}); });
                return inkRowFrom(*picture, static_cast<int>(2 * font.lineHeight() * scale));
            };
            EXPECT_EQ(lastLineTop("Hello.\n\nHello."), lastLineTop("Hello.\nx\nHello.")) << size << " at " << scale;
        }
    }
}

TEST(TextTest, FontNamesMapToTheCoreFaces) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
        bool italic = false;
        const char* face = nullptr; // the face file drawn, where it matters
    } cases[] = {
        {"Georgia-Bold", "DejaVu Serif", true},
        {"HelveticaNeue", "DejaVu Sans", false, false, "DejaVu Sans Book"},
        {"HelveticaNeue-Bold", "DejaVu Sans", true},
        {"Courier", "DejaVu Sans Mono", false},
        {"NoSuchFont", "DejaVu Sans", false},
        {"HelveticaNeue-Italic", "DejaVu Sans", false, true, "DejaVu Sans Oblique"},
        {"Helvetica-Oblique", "DejaVu Sans", false, true, "DejaVu Sans Oblique"},
        {"HelveticaNeue-BoldItalic", "DejaVu Sans", true, true, "DejaVu Sans Bold Oblique"},
        {"Helvetica-BoldOblique", "DejaVu Sans", true, true, "DejaVu Sans Bold Oblique"},
        {"Georgia-Italic", "DejaVu Serif", false, true, "DejaVu Serif Italic"},
        {"Georgia-BoldItalic", "DejaVu Serif", true, true, "DejaVu Serif Bold Italic"},
        {"Courier-Oblique", "DejaVu Sans Mono", false, true, "DejaVu Sans Mono Oblique"},
    };
    for (const auto& c : cases) {
        Font f = Font::named(c.name, 15);
        EXPECT_EQ(f.family(), c.family) << c.name;
        EXPECT_EQ(f.isBold(), c.bold) << c.name;
        EXPECT_EQ(f.isItalic(), c.italic) << c.name;
        EXPECT_EQ(f.pointSize(), 15);
        // A real face, never the upright one slanted for want of it (fonts-dejavu-extra).
        if (c.face) {
            EXPECT_EQ(f.faceName(), c.face) << c.name;
        }
    }
    EXPECT_EQ(Font::italicSystemFont(13).faceName(), "DejaVu Sans Oblique");
    EXPECT_EQ(Font::boldItalicSystemFont(13).faceName(), "DejaVu Sans Bold Oblique");
    EXPECT_EQ(Font::italicSystemFont(13).withSize(20).isItalic(), true);
    EXPECT_TRUE(Font::boldSystemFont(12).isBold());
    // A bold face is wider than the regular one.
    EXPECT_GT(measureText("Menolia", Font::boldSystemFont(17)).width, measureText("Menolia", Font::systemFont(17)).width);
}

TEST(TextTest, AttributedRangesAndHitTesting) {
    AttributedString s("Tap here please");
    TextAttributes link;
    link.link = "https://example.org";
    s.addAttributes({4, 4}, link);
    s.addAttributes({100, 4}, link); // outside: ignored
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.attributesAt(5).link, "https://example.org");
    EXPECT_TRUE(s.attributesAt(0).link.empty());
    TextStyle style;
    TextLayout layout(s, style, 0, 0);
    Rect r = layout.rectForRange({4, 4});
    EXPECT_GT(r.width, 0);
    auto index = layout.indexAt({r.midX(), r.midY()});
    ASSERT_TRUE(index);
    EXPECT_TRUE((TextRange{4, 4}).contains(*index));
    EXPECT_FALSE(layout.indexAt({-50, -50}));
}

TEST(TextTest, AParagraphStyleSetsSpacingAlignmentAndLineBreaks) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    Font font = Font::systemFont(15);
    const double lh = font.lineHeight();
    auto styled = [&](ParagraphStyle p) {
        AttributedString s(text);
        TextAttributes a;
        a.paragraphStyle = p;
        s.addAttributes({0, text.size()}, a);
        return s;
    };
    TextStyle base;
    base.font = font;
    const int lines = TextLayout(AttributedString(text), base, 100, 0).lineCount();
    ASSERT_GT(lines, 3);
    struct Case {
        double multiple, spacing;
    } cases[] = {{0, 0}, {1.5, 0}, {0, 5}, {1.5, 5}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "multiple " << c.multiple << " spacing " << c.spacing);
        ParagraphStyle p;
        p.lineHeightMultiple = c.multiple;
        p.lineSpacing = c.spacing;
        TextLayout layout(styled(p), base, 100, 0);
        // The same lines, further apart: n lines of m times the height, spaced between.
        EXPECT_EQ(layout.lineCount(), lines);
        const double m = c.multiple > 0 ? c.multiple : 1;
        const double expected = lines * lh * m + (lines - 1) * c.spacing;
        EXPECT_NEAR(layout.size().height, expected, 0.05);
        EXPECT_NEAR(measureText(styled(p), base, 100).height, expected, 0.05);
        // The lines that fit a height are counted at that pitch.
        TextStyle st = base.forText(styled(p));
        EXPECT_EQ(st.linesFitting(expected), lines);
        EXPECT_EQ(st.linesFitting(expected - 1), lines - 1);
    }

    // Alignment and line breaks of the paragraph win over the base style's.
    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    TextLayout centre(styled(centred), base, 1000, 0);
    Rect first = centre.rectForRange({0, 3});
    Size whole = measureText(text, font);
    EXPECT_NEAR(first.x, (1000 - whole.width) / 2, 0.5);
    ParagraphStyle right;
    right.alignment = TextAlignment::Right;
    EXPECT_NEAR(TextLayout(styled(right), base, 1000, 0).rectForRange({0, 3}).x, 1000 - whole.width, 0.5);
    ParagraphStyle tail;
    tail.lineBreak = LineBreakMode::TruncateTail;
    tail.lineSpacing = 5;
    TextLayout cut(styled(tail), base, 100, 2);
    EXPECT_EQ(cut.lineCount(), 2);
    EXPECT_NEAR(cut.size().height, 2 * lh + 5, 0.05);
    // The paragraph style of the first character sets the lines of the whole text.
    AttributedString later(text);
    TextAttributes late;
    late.paragraphStyle = right;
    later.addAttributes({10, 5}, late);
    EXPECT_FALSE(later.paragraphStyle());
    EXPECT_NEAR(TextLayout(later, base, 1000, 0).rectForRange({0, 3}).x, 0, 0.01);
}

// What GLib's log writes while this lives: its default writer writes to the standard error.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        if (file_) dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() { end(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    // The standard error as it was; what was written meanwhile.
    std::string end() {
        if (saved_ < 0) return written_;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        if (file_) {
            std::rewind(file_);
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) written_.append(buf, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return written_;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
    std::string written_;
};

bool drawnAlike(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!(a.pixelAt(x, y) == b.pixelAt(x, y))) return false;
    return true;
}

// A store made elsewhere: a cut-off three-byte sequence and a cut-off four-byte one.
const std::string kNotUtf8 = "a\xE2\x82z \xF0\x9F\x98z";

// Text that is not UTF-8 is laid out as the one repair shows it, a U+FFFD a stray byte, while
// its places stay those of its own bytes; the text stack is never handed the stray bytes.
TEST(TextTest, TextNotUtf8IsLaidOutAsRepairedAtItsOwnBytePlaces) {
    const std::string shown = foundation::utf8AsShown(kNotUtf8);
    ASSERT_EQ(shown, "a\uFFFD\uFFFDz \uFFFD\uFFFD\uFFFDz");
    TextAttributes bold;
    bold.font = Font::boldSystemFont(17);
    AttributedString raw(kNotUtf8), repaired(shown);
    raw.addAttributes({8, 1}, bold); // the last "z"
    repaired.addAttributes({shown.size() - 1, 1}, bold);
    TextStyle style;
    style.font = Font::systemFont(17);

    StandardErrorCapture log;
    const TextLayout layout(raw, style, 0, 0);
    const TextLayout wrapped(raw, style, 30, 0);
    const Size measured = measureText(raw, style, 0, 0);
    const std::string written = log.end();
    EXPECT_EQ(written.find("UTF-8"), std::string::npos) << written;

    const TextLayout expected(repaired, style, 0, 0);
    EXPECT_EQ(layout.size(), expected.size());
    EXPECT_EQ(measured, expected.size());
    EXPECT_EQ(wrapped.lineCount(), TextLayout(repaired, style, 30, 0).lineCount());
    // Each byte's place: a character of its own, where the repaired text has its mark.
    const TextRange shownAt[] = {{0, 1}, {1, 3}, {4, 3}, {7, 1}, {8, 1}, {9, 3}, {12, 3}, {15, 3}, {18, 1}};
    for (size_t at = 0; at < kNotUtf8.size(); ++at) {
        SCOPED_TRACE(at);
        const Rect place = layout.rectForRange({at, 1});
        EXPECT_EQ(place, expected.rectForRange(shownAt[at]));
        EXPECT_EQ(layout.indexAt({place.midX(), place.midY()}), at);
        EXPECT_EQ(layout.caretNearest({place.x + 0.25, place.midY()}), at);
    }
    EXPECT_EQ(layout.caretNearest({layout.size().width + 10, 5}), kNotUtf8.size());

    auto drawn = [&](const TextLayout& l) {
        return Image::draw(l.size(), 2, [&](DrawingContext& ctx) { l.draw(ctx.cairo(), {0, 0}); });
    };
    EXPECT_TRUE(drawnAlike(*drawn(layout), *drawn(expected)));
}

// A label and a text view holding such a text draw it as the repaired text, and no warning.
TEST(TextTest, ALabelAndATextViewDrawTextNotUtf8AsRepaired) {
    auto label = [](const std::string& text) {
        auto view = std::make_shared<ui::Label>(Rect{0, 0, 120, 60});
        view->setNumberOfLines(0);
        view->setText(text);
        return std::shared_ptr<ui::View>(view);
    };
    auto textView = [](const std::string& text) {
        auto view = std::make_shared<ui::TextView>(Rect{0, 0, 120, 60});
        view->setText(text);
        return std::shared_ptr<ui::View>(view);
    };
    const std::string shown = foundation::utf8AsShown(kNotUtf8);
    for (const auto& make : {std::function(label), std::function(textView)}) {
        const auto raw = make(kNotUtf8 + " " + kNotUtf8);
        StandardErrorCapture log;
        const auto picture = gfx::renderView(*raw, 2);
        const std::string written = log.end();
        EXPECT_EQ(written.find("UTF-8"), std::string::npos) << written;
        ASSERT_TRUE(picture);
        EXPECT_TRUE(drawnAlike(*picture, *gfx::renderView(*make(shown + " " + shown), 2)));
    }
}

TEST(TextTest, ALabelCountsTheLinesThatFitAtItsParagraphsPitch) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen";
    ui::Label label(Rect{0, 0, 120, 0});
    label.setFont(Font::systemFont(15));
    label.setNumberOfLines(0);
    AttributedString s(text);
    TextAttributes a;
    ParagraphStyle p;
    p.lineHeightMultiple = 1.5;
    a.paragraphStyle = p;
    s.addAttributes({0, text.size()}, a);
    label.setAttributedText(s);
    Size fit = label.sizeThatFits({120, 0});
    const double pitch = Font::systemFont(15).lineHeight() * 1.5;
    EXPECT_NEAR(fit.height, std::ceil(std::round(fit.height / pitch) * pitch), 0.01);
    // Room for two lines and a bit: two lines are drawn, not the three of the font's own height.
    label.setFrame({0, 0, 120, 2 * pitch + 4});
    EXPECT_EQ(label.lineLimit(), 2);
}

} // namespace

// The main thread goes before work loaded ahead of frames: asking for the font system while a
// piece of that work holds it, it waits for that piece alone, not for the next one queued.
TEST(TextTest, TheMainThreadTakesTheFontSystemBeforeTheNextPieceOfWorkAhead) {
    ASSERT_TRUE(foundation::RunLoop::main().isMainThread());
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    std::vector<std::string> order;
    std::thread ahead([&] {
        detail::AheadOfFrames marked;
        {
            detail::FontSystemLock piece(detail::fontSystemLock());
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        detail::FontSystemLock next(detail::fontSystemLock());
        std::lock_guard lock(mutex);
        order.push_back("the next piece ahead");
    });
    // Lets the first piece go once the main thread is waiting for the font system.
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
        lock.unlock();
        while (detail::mainThreadFontAsks() == 0) std::this_thread::yield();
        lock.lock();
        released = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    {
        detail::FontSystemLock mine(detail::fontSystemLock());
        std::lock_guard lock(mutex);
        order.push_back("the main thread");
    }
    releaser.join();
    ahead.join();
    EXPECT_EQ(order, (std::vector<std::string>{"the main thread", "the next piece ahead"}));
}
