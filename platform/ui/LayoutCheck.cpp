#include "platform/ui/LayoutCheck.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/foundation/MainThread.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Half a point either way is rounding, not a flaw.
constexpr double kSlack = 0.5;
// A pixel this opaque (of 255) is ink a reader sees; fainter ones are antialiasing or shadow.
constexpr uint32_t kInkAlpha = 32;
// The tallest text view content drawn to find its lines.
constexpr double kLongestText = 20000;

using Rects = std::vector<Rect>;

// A text as the screen draws it: the ink of each of its lines.
struct Text {
    const View* view = nullptr;
    size_t order = 0;
    Rects lines;  // in the window
    Rect rect;    // all its lines
    Rect clip;    // what its clipping superviews let through
    Rect visible; // rect within the clip
    const ScrollView* scroll = nullptr;
    const View* row = nullptr;
    bool inBar = false;
};

struct Cover {
    std::string name;
    Rect rect;
    size_t order = 0;
    const View* view = nullptr; // null: drawn over every window (status bar, keyboard)
    const Window* window = nullptr;
};

// A view whose opaque colour hides what was drawn before it where it lies.
struct Panel {
    const View* view = nullptr; // null: the keyboard
    Rect rect;
    size_t order = 0;
    bool bar = false;
};

struct Picture {
    const View* view = nullptr;
    size_t order = 0;
};

std::string shown(const std::string& text) { return quote(text); }

std::string number(double v) {
    std::ostringstream s;
    s << std::round(v * 10) / 10;
    return s.str();
}

std::string describeRect(const Rect& r) {
    return "(" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + " x " + number(r.height) + ")";
}

bool meets(const Rect& a, const Rect& b) {
    Rect i = a.intersection(b);
    return i.width > kSlack && i.height > kSlack;
}

bool meetsAny(const Rects& rs, const Rect& b) {
    return std::any_of(rs.begin(), rs.end(), [&](const Rect& r) { return meets(r, b); });
}

bool within(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
           inner.maxY() <= outer.maxY() + kSlack;
}

Rect unite(const Rects& rs) {
    Rect u;
    for (const Rect& r : rs) {
        if (r.isEmpty()) continue;
        if (u.isEmpty()) {
            u = r;
            continue;
        }
        const double x = std::min(u.x, r.x), y = std::min(u.y, r.y);
        u = {x, y, std::max(u.maxX(), r.maxX()) - x, std::max(u.maxY(), r.maxY()) - y};
    }
    return u;
}

Rects clipped(const Rects& rs, const Rect& clip) {
    Rects out;
    for (const Rect& r : rs)
        if (Rect i = r.intersection(clip); i.width > kSlack && i.height > kSlack) out.push_back(i);
    return out;
}

// What of the rectangles a cut leaves (slivers of rounding left out).
Rects minus(const Rects& rs, const Rect& cut) {
    Rects out;
    auto keep = [&out](Rect r) {
        if (r.width > kSlack && r.height > kSlack) out.push_back(r);
    };
    for (const Rect& r : rs) {
        if (!meets(r, cut)) {
            out.push_back(r);
            continue;
        }
        const Rect i = r.intersection(cut);
        keep({r.x, r.y, r.width, i.y - r.y});
        keep({r.x, i.maxY(), r.width, r.maxY() - i.maxY()});
        keep({r.x, i.y, i.x - r.x, i.height});
        keep({i.maxX(), i.y, r.maxX() - i.maxX(), i.height});
    }
    return out;
}

bool isBar(const View& v) {
    return dynamic_cast<const NavigationBar*>(&v) || dynamic_cast<const Toolbar*>(&v) || dynamic_cast<const TabBar*>(&v);
}

const ScrollView* scrollAncestor(const View& v) {
    for (const View* p = v.superview(); p; p = p->superview())
        if (auto s = dynamic_cast<const ScrollView*>(p)) return s;
    return nullptr;
}

bool insideBar(const View& v) {
    for (const View* p = &v; p; p = p->superview())
        if (isBar(*p)) return true;
    return false;
}

// The row of a table the view is part of (a cell, a header), if any: rows pass each other by
// scrolling, and a row half under a floating header is scrolled, not laid out wrong.
const View* rowOf(const View& v) {
    for (const View* p = &v; p->superview(); p = p->superview())
        if (dynamic_cast<const TableView*>(p->superview())) return p;
    return nullptr;
}

bool otherRows(const View* a, const View* b) { return a && b && a != b && a->superview() == b->superview(); }

// The text's size as drawn, and the size it would need to show whole.
struct Fit {
    Size drawn;
    Size needed;
    int linesDrawn = 0;
    int linesNeeded = 0;
};

Fit fitOf(const Label& label) {
    Fit fit;
    Rect b = label.bounds();
    Font f = label.effectiveFont();
    gfx::TextStyle style = label.textStyle(f);
    AttributedString text = label.displayedText();
    const int limit = label.numberOfLines() > 0 ? label.numberOfLines() : style.forText(text).linesFitting(b.height);
    if (b.width <= 0) return {{0, 0}, gfx::measureText(text, style), 0, 1};
    gfx::TextLayout drawn(text, style, b.width, limit);
    fit.drawn = drawn.size();
    fit.linesDrawn = drawn.lineCount();
    if (label.numberOfLines() == 1) {
        fit.needed = gfx::measureText(text, style, 0, 1);
        fit.linesNeeded = 1;
    } else {
        gfx::TextLayout whole(text, style, b.width, 0);
        fit.needed = whole.size();
        fit.linesNeeded = whole.lineCount();
    }
    return fit;
}

// The ink of a picture drawn by `draw`, line by line: bands of pixel rows with ink, split where
// a clear row (at the screen's scale) parts them; each as wide as its ink. In the picture's points,
// from `origin`.
Rects inkLines(Size size, Point origin, const std::function<void(DrawingContext&)>& draw) {
    const double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    auto image = Image::draw(size, scale, [&](DrawingContext& ctx) {
        ctx.translate(-origin.x, -origin.y);
        draw(ctx);
    });
    Rects lines;
    cairo_surface_t* surface = image ? image->surface() : nullptr;
    if (!surface) return lines;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return lines;
    const double px = size.width / w, py = size.height / h;
    int top = -1, left = w, right = -1;
    auto close = [&](int bottom) {
        if (top >= 0) lines.push_back({origin.x + left * px, origin.y + top * py, (right + 1 - left) * px, (bottom - top) * py});
        top = -1;
        left = w;
        right = -1;
    };
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        int rowLeft = w, rowRight = -1;
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) < kInkAlpha) continue;
            rowLeft = std::min(rowLeft, x);
            rowRight = x;
        }
        if (rowRight < 0) {
            close(y);
            continue;
        }
        if (top < 0) top = y;
        left = std::min(left, rowLeft);
        right = std::max(right, rowRight);
    }
    close(h);
    return lines;
}

// Where a label's text is drawn, in its own coordinates: what Label::draw puts down, including
// a clipping label's line drawn past its frame's sides.
Rects labelLines(const Label& label, const Fit& fit) {
    const Rect b = label.bounds();
    if (b.width <= 0 || b.height <= 0) return {};
    const double mx = std::max(fit.needed.width, b.width) + 4, my = std::max(fit.needed.height, b.height) + 4;
    return inkLines({b.width + 2 * mx, b.height + 2 * my}, {b.x - mx, b.y - my},
                    [&](DrawingContext& ctx) { const_cast<Label&>(label).draw(ctx, b); });
}

// A text view's lines, in its content's coordinates.
Rects textViewLines(const TextView& view) {
    const Rect b = view.bounds();
    if (b.width <= 0) return {};
    const double height = std::min(kLongestText, std::max({view.contentSize().height, b.height, 1.0}));
    // The text is laid out in the content from its top left corner, whatever the offset.
    const Rect content{0, 0, b.width, height};
    return inkLines(content.size(), content.origin(), [&](DrawingContext& ctx) { const_cast<TextView&>(view).draw(ctx, content); });
}

// The part of a picture that is not (nearly) clear, as a share of its size (0 to 1 each way);
// empty when all of it is clear.
Rect inkShareOf(const Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return {0, 0, 1, 1};
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return {0, 0, 1, 1};
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) < kInkAlpha) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return {double(left) / w, double(top) / h, double(right + 1 - left) / w, double(bottom + 1 - top) / h};
}

class Checker {
public:
    std::vector<std::string> run() {
        auto windows = Application::shared().windows();
        std::stable_sort(windows.begin(), windows.end(),
                         [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
        // An alert dims every window under it: only what lies over the dimming is read.
        size_t first = 0;
        for (size_t i = 0; i < windows.size(); ++i)
            if (!windows[i]->isHidden() && windows[i]->windowLevel() >= Window::LevelAlert) first = i;
        for (size_t i = first; i < windows.size(); ++i)
            if (!windows[i]->isHidden()) visit(*windows[i], windows[i]->bounds(), windows[i].get(), 1);
        const Rect screen = Screen::bounds();
        if (!Application::shared().isStatusBarHidden())
            covers_.push_back({"the status bar", {0, 0, screen.width, Screen::statusBarHeight()}, order_, nullptr, nullptr});
        if (Keyboard::isVisible()) {
            covers_.push_back({"the keyboard", Keyboard::frame(), order_, nullptr, nullptr});
            panels_.push_back({nullptr, Keyboard::frame(), order_, true});
        }
        for (auto& t : texts_) judge(t);
        return lines_;
    }

private:
    void visit(const View& v, Rect clip, const Window* window, double alpha) {
        if (v.isHidden() || v.alpha() < 0.01) return;
        alpha *= v.alpha();
        const size_t order = order_++;
        orders_[&v] = order;
        clips_[&v] = clip;
        windows_[&v] = window;
        const Rect frame = v.frameInWindow();
        if (isBar(v)) {
            covers_.push_back({v.className(), frame, order, &v, window});
            panels_.push_back({&v, frame.intersection(clip), order, true});
        } else if (v.backgroundColor().alpha * alpha > 0.9) {
            panels_.push_back({&v, frame.intersection(clip), order, false});
        }
        if (auto label = dynamic_cast<const Label*>(&v); label && !label->text().empty()) addLabel(*label, order, clip);
        if (auto text = dynamic_cast<const TextView*>(&v); text && !text->text().empty())
            addTextView(*text, order, text->clipsToBounds() ? clip.intersection(frame) : clip);
        if (auto picker = dynamic_cast<const DatePicker*>(&v); picker && !clip.isEmpty()) checkWheels(*picker);
        // A wheel's outer rows are cut at its edges on purpose; its own check reads its rows.
        const bool wheel = dynamic_cast<const PickerView*>(&v) || dynamic_cast<const DatePicker*>(&v);
        if (!wheel && !dynamic_cast<const Label*>(&v) && !dynamic_cast<const TextView*>(&v) && !clip.isEmpty())
            checkDrawnTexts(v);
        if (isPicture(v)) pictures_.push_back({&v, order});
        if (v.clipsToBounds()) clip = clip.intersection(frame);
        // In the order they are drawn; containers of many rows leave out what they do not show.
        const auto shownSubs = v.visibleSubviews();
        const std::set<const View*> shownSet = [&] {
            std::set<const View*> s;
            for (auto& sub : shownSubs) s.insert(sub.get());
            return s;
        }();
        for (auto& s : v.subviews())
            if (shownSet.count(s.get())) visit(*s, clip, window, alpha);
    }

    static std::string named(const View& v) {
        const std::string d = v.describe();
        return d.empty() ? v.className() : d;
    }

    static bool isPicture(const View& v) {
        if (auto image = dynamic_cast<const ImageView*>(&v)) return image->image() != nullptr;
        if (auto button = dynamic_cast<const Button*>(&v)) return button->currentBackgroundImage() != nullptr;
        return dynamic_cast<const Switch*>(&v) || dynamic_cast<const SegmentedControl*>(&v);
    }

    Text placed(const View& v, size_t order, const Rect& clip, const Rects& local) {
        Text t;
        t.view = &v;
        t.order = order;
        for (const Rect& r : local) t.lines.push_back(v.convert(r, nullptr));
        t.rect = unite(t.lines);
        t.clip = clip;
        t.visible = t.rect.intersection(clip);
        t.scroll = scrollAncestor(v);
        t.row = rowOf(v);
        t.inBar = insideBar(v);
        return t;
    }

    void addLabel(const Label& label, size_t order, const Rect& clip) {
        if (clip.isEmpty() && !scrollAncestor(label)) return;
        Fit fit = fitOf(label);
        const Rect b = label.bounds();
        if (b.width <= 0 || b.height <= 0) {
            // No height left: nothing is drawn where the line was to be read. (A title squeezed to no
            // width by its button's picture leaves the picture to be read.)
            const Rect line{b.x, b.y - fit.needed.height / 2, std::min(fit.needed.width, b.width), fit.needed.height};
            if (meets(label.convert(line, nullptr), clip))
                report(label, "cut " + shown(label.text()) + ": its frame " + describeRect(label.frameInWindow()) + " has no room");
            return;
        }
        Text t = placed(label, order, clip, labelLines(label, fit));
        texts_.push_back(t);
        // Clipped away whole: only whether scrolling can show it is judged.
        if (t.visible.isEmpty()) return;
        if (fit.linesNeeded > fit.linesDrawn ||
                   (fit.needed.width > b.width + kSlack && !(label.lineBreakMode() == LineBreakMode::Clip && fit.linesDrawn == 1))) {
            report(label, "cut " + shown(label.text()) + ": needs " + number(fit.needed.width) + " x " +
                              number(fit.needed.height) + " on " + std::to_string(fit.linesNeeded) + " line(s), has " +
                              number(b.width) + " x " + number(b.height));
        }
        // Lines a little taller than a short frame spill over its edges uncut: what clips
        // them is judged with the clipping superviews.
    }

    // A text view's text scrolls in the view itself.
    void addTextView(const TextView& view, size_t order, const Rect& clip) {
        Text t = placed(view, order, clip, textViewLines(view));
        t.scroll = &view;
        texts_.push_back(t);
    }

    // A date picker draws its wheels' texts itself, each within its wheel.
    void checkWheels(const DatePicker& picker) {
        const auto texts = picker.columnTexts();
        const auto rects = picker.columnRects();
        for (size_t i = 0; i < texts.size() && i < rects.size(); ++i) {
            const double needed = gfx::measureText(texts[i], DatePicker::selectedRowFont()).width;
            if (needed > rects[i].width + kSlack)
                report(picker, "cut " + shown(texts[i]) + ": wheel " + std::to_string(i) + " needs " + number(needed) +
                                   ", has " + number(rects[i].width));
        }
    }

    // A view that draws texts itself (a chart's numbers): each must lie inside the view, where
    // the view's own clip lets it through.
    void checkDrawnTexts(const View& v) {
        const Rect b = v.bounds();
        if (b.isEmpty()) return;
        std::vector<std::pair<std::string, Rect>> placed;
        const gfx::TextPlacement tell = [&placed](const std::string& text, const Rect& r) { placed.emplace_back(text, r); };
        // Nothing is painted: the texts are only laid out and told.
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(surface);
        const gfx::TextPlacement* before = gfx::setTextPlacement(&tell);
        {
            DrawingContext ctx(cr);
            const_cast<View&>(v).draw(ctx, b);
        }
        gfx::setTextPlacement(before);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        for (const auto& [text, r] : placed) {
            if (r.isEmpty() || within(r, b)) continue;
            report(v, "past its view " + shown(text) + " " + describeRect(v.convert(r, nullptr)) + " beyond " +
                          describeRect(v.frameInWindow()));
        }
    }

    // Whether two things are read against each other: scrolling rows pass each other, and a
    // bar's texts over the screen's are judged as the screen's texts under the bar.
    static bool readTogether(const Text& t, const View& other) {
        if (otherRows(t.row, rowOf(other))) return false;
        return t.inBar == insideBar(other);
    }

    // The opaque views drawn after `after` up to `upTo` (both orders).
    Rects panelsBetween(size_t after, size_t upTo) const {
        Rects out;
        for (const Panel& p : panels_)
            if (p.order > after && p.order <= upTo) out.push_back(p.rect);
        return out;
    }

    static Rects without(Rects rs, const Rects& cuts) {
        for (const Rect& c : cuts) rs = minus(rs, c);
        return rs;
    }

    void judge(const Text& t) {
        const View& view = *t.view;
        const std::string text = shown(view.text());
        const Window* window = windows_[&view];
        // Clipped away whole (a panel parked off the screen): only scrolling can bring it to be seen.
        if (t.visible.isEmpty() && !t.scroll) return;
        // Where it lies: scrolling content must be brought clear of its scroll view's edges.
        if (t.scroll) {
            checkReach(t, *t.scroll, hiddenWhole(t));
            checkRest(t, *t.scroll);
        } else if (!within(t.rect, Screen::bounds())) {
            report(view, "off screen " + text + " " + describeRect(t.rect));
        } else if (!within(t.rect, t.visible)) {
            report(view, "clipped " + text + " " + describeRect(t.rect) + " shows " + describeRect(t.visible));
        }
        const Rects inClip = clipped(t.lines, t.clip);
        if (inClip.empty()) return;
        for (auto& c : covers_) {
            if (c.order <= t.order || (c.window && c.window != window) || !meetsAny(inClip, c.rect)) continue;
            // A bar's own texts meet only what is drawn over every window; scrolling content
            // under a bar, the status bar or the keyboard is judged by what scrolling can show.
            if (t.scroll || (c.view && t.inBar)) continue;
            report(view, "under " + c.name + " " + text + " " + describeRect(t.visible));
        }
        // What of it the opaque views drawn after it leave to be seen.
        Rects seen = inClip;
        std::vector<const Panel*> partly;
        for (const Panel& p : panels_) {
            if (p.order <= t.order || !meetsAny(seen, p.rect)) continue;
            seen = minus(seen, p.rect);
            if (!p.bar) partly.push_back(&p);
        }
        if (seen.empty()) return; // hidden whole: a panel slid over it
        for (const Panel* p : partly) {
            // Scrolling content under what lies over its scroll view is judged by reach.
            if (t.scroll && !p->view->isDescendantOf(t.scroll)) continue;
            if (!readTogether(t, *p->view)) continue;
            report(view, "covered " + text + " " + describeRect(unite(seen)) + " by " + named(*p->view) + " " +
                             describeRect(p->rect));
        }
        // Pictures drawn after it.
        for (const Picture& p : pictures_) {
            if (p.order <= t.order || !readTogether(t, *p.view)) continue;
            const Rect ink = inkOf(*p.view);
            const Rects under = without(seen, panelsBetween(t.order, p.order));
            if (!meetsAny(under, ink)) continue;
            // A picture that hides the whole text is a panel over it, not a cut.
            if (within(unite(under), ink)) return;
            report(view, "covered " + text + " " + describeRect(unite(under)) + " by " + named(*p.view) + " " +
                             describeRect(ink));
        }
        // Texts drawn after it, where each is seen.
        for (const Text& u : texts_) {
            if (u.order <= t.order || !readTogether(t, *u.view)) continue;
            const Rects mine = without(seen, panelsBetween(t.order, u.order));
            const Rects theirs = without(clipped(u.lines, u.clip), panelsBetween(u.order, order_));
            bool overlap = false;
            for (const Rect& r : theirs) overlap = overlap || meetsAny(mine, r);
            if (!overlap) continue;
            report(view, "overlap " + text + " " + describeRect(t.visible) + " and " + shown(u.view->text()) + " " +
                             describeRect(u.visible));
        }
        // Pictures and controls drawn before it, where they still show under it.
        for (const Picture& p : pictures_) {
            if (p.order >= t.order || view.isDescendantOf(p.view) || !readTogether(t, *p.view)) continue;
            // Scrolling content passing over what lies outside its scroll view is judged by what
            // scrolling can show.
            if (t.scroll && !p.view->isDescendantOf(t.scroll)) continue;
            // Its own opaque colour (a badge) and panels between hide the picture.
            const Rects over = without(seen, panelsBetween(p.order, t.order));
            if (!std::any_of(over.begin(), over.end(), [&](const Rect& r) { return marksUnder(*p.view, r); })) continue;
            report(view, "drawn over " + named(*p.view) + " " + describeRect(inkOf(*p.view)) + ": " + text + " " +
                             describeRect(unite(over)));
        }
    }

    // The picture a view shows and where, in its own coordinates (null for a control).
    static ImageRef pictureOf(const View& v, Rect& placed) {
        placed = v.bounds();
        if (auto iv = dynamic_cast<const ImageView*>(&v)) {
            ImageRef image = iv->isHighlighted() && iv->highlightedImage() ? iv->highlightedImage() : iv->image();
            if (image) placed = placeImage(image->size(), v.bounds(), v.contentMode());
            return image;
        }
        if (auto button = dynamic_cast<const Button*>(&v)) return button->currentBackgroundImage();
        return nullptr;
    }

    // Where a picture or control draws, in the window, as far as its clipping superviews let it:
    // a picture's ink under its content mode.
    Rect inkOf(const View& v) {
        Rect placed;
        ImageRef image = pictureOf(v, placed);
        const Rect clip = clips_.count(&v) ? clips_[&v] : Screen::bounds();
        if (!image) return v.frameInWindow().intersection(clip);
        auto [at, added] = inks_.try_emplace(image.get());
        if (added) at->second = inkShareOf(*image);
        const Rect& share = at->second;
        if (share.isEmpty()) return {};
        Rect ink{placed.x + share.x * placed.width, placed.y + share.y * placed.height, share.width * placed.width,
                 share.height * placed.height};
        return v.convert(v.clipsToBounds() ? ink.intersection(v.bounds()) : ink, nullptr).intersection(clip);
    }

    // Whether a picture shows marks (edges, strokes, a change of colour) under a text, or a
    // control is drawn under part of it.
    bool marksUnder(const View& v, const Rect& text) {
        const Rect ink = inkOf(v);
        if (!meets(text, ink)) return false;
        Rect placed;
        ImageRef image = pictureOf(v, placed);
        if (!image) return !within(text, ink);
        cairo_surface_t* surface = image->surface();
        const cairo_format_t format = surface ? cairo_image_surface_get_format(surface) : CAIRO_FORMAT_INVALID;
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return !within(text, ink);
        // A picture without alpha (an opaque PNG) leaves the top byte undefined.
        const int channels = format == CAIRO_FORMAT_RGB24 ? 24 : 32;
        cairo_surface_flush(surface);
        const Point o = v.convertFromWindow(text.origin());
        const Rect under = Rect{o.x, o.y, text.width, text.height}.intersection(placed);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        if (!data || under.isEmpty() || placed.isEmpty()) return false;
        const auto px = [&](double x) { return std::clamp(static_cast<int>((x - placed.x) / placed.width * w), 0, w); };
        const auto py = [&](double y) { return std::clamp(static_cast<int>((y - placed.y) / placed.height * h), 0, h); };
        // An edge or a stroke is a step between neighbouring pixels; a gradient has none.
        const int x0 = px(under.x), x1 = px(under.maxX()), y0 = py(under.y), y1 = py(under.maxY());
        const auto at = [&](int x, int y) {
            return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
        };
        const auto step = [channels](uint32_t a, uint32_t b) {
            for (int c = 0; c < channels; c += 8)
                if (std::abs(static_cast<int>((a >> c) & 0xff) - static_cast<int>((b >> c) & 0xff)) > 64) return true;
            return false;
        };
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((x + 1 < x1 && step(at(x, y), at(x + 1, y))) || (y + 1 < y1 && step(at(x, y), at(x, y + 1)))) return true;
        return false;
    }

    // Scrolling content is judged inside its scroll view: some offset must show each line whole,
    // clear of the bars and opaque views drawn over the scroll view's edges.
    // For each line: whether opaque views drawn after it (not bars) hide it whole now. Such a line
    // is under a panel slid over the screen (a picker), not under an edge of its scroll view.
    std::vector<bool> hiddenWhole(const Text& t) const {
        std::vector<bool> out;
        for (const Rect& line : t.lines) {
            Rects seen = clipped({line}, t.clip);
            bool hidden = false;
            for (const Panel& p : panels_) {
                if (p.order <= t.order || p.bar || !meetsAny(seen, p.rect)) continue;
                seen = minus(seen, p.rect);
                hidden = seen.empty();
                if (hidden) break;
            }
            out.push_back(hidden);
        }
        return out;
    }

    void checkReach(const Text& t, const ScrollView& scroll, const std::vector<bool>& hidden) {
        const Rect frame = scroll.frameInWindow();
        const Window* window = windows_[&scroll];
        const size_t order = orders_[&scroll];
        // What lies over an edge of the scroll view, drawn after it and not scrolling with it.
        Rects edges;
        for (auto& c : covers_)
            if (c.order > order && (!c.window || c.window == window)) edges.push_back(c.rect);
        for (const Panel& p : panels_)
            if (p.order > order && p.view && !p.view->isDescendantOf(&scroll) && !p.bar) edges.push_back(p.rect);
        // A scroll view hidden whole shows nothing to reach.
        if (without({frame}, edges).empty()) return;
        const Point lo = scroll.minContentOffset(), hi = scroll.maxContentOffset();
        const Rect b = scroll.bounds();
        for (size_t i = 0; i < t.lines.size(); ++i) {
            if (hidden[i]) continue;
            const Rect& line = t.lines[i];
            double top = frame.y, bottom = frame.maxY();
            // Things stacked on an edge (the status bar over a navigation bar) cover it together;
            // each counts where it spans the line's columns.
            for (bool grew = true; grew;) {
                grew = false;
                for (const Rect& e : edges) {
                    if (!meets(frame, e) || e.x > line.x + kSlack || e.maxX() < line.maxX() - kSlack) continue;
                    if (e.y <= top + kSlack && e.maxY() > top + kSlack) {
                        top = e.maxY();
                        grew = true;
                    } else if (e.maxY() >= bottom - kSlack && e.y < bottom - kSlack) {
                        bottom = e.y;
                        grew = true;
                    }
                }
            }
            // The line in the scroll view's content coordinates.
            const Point o = scroll.convertFromWindow(line.origin());
            const Rect at{o.x, o.y, line.width, line.height};
            const double reachTop = lo.y + (top - frame.y), reachBottom = hi.y + b.height - (frame.maxY() - bottom);
            const double reachLeft = lo.x, reachRight = hi.x + b.width;
            if (at.y < reachTop - kSlack || at.maxY() > reachBottom + kSlack || at.x < reachLeft - kSlack ||
                at.maxX() > reachRight + kSlack) {
                report(*t.view, "out of reach " + shown(t.view->text()) + " at " + describeRect(at) + " in " +
                                    scroll.className() + ": scrolling shows " + number(reachLeft) + "..." +
                                    number(reachRight) + " x " + number(reachTop) + "..." + number(reachBottom));
                return;
            }
        }
    }

    // A scroll view left resting outside its scrolling range (a keypad's offset kept after the
    // keypad went) shows rows cut at its edge that no scrolling would leave there.
    void checkRest(const Text& t, const ScrollView& scroll) {
        const Point at = scroll.contentOffset(), lo = scroll.minContentOffset(), hi = scroll.maxContentOffset();
        if (at.x >= lo.x - kSlack && at.x <= hi.x + kSlack && at.y >= lo.y - kSlack && at.y <= hi.y + kSlack) return;
        const Rect frame = scroll.frameInWindow();
        for (const Rect& line : t.lines) {
            if (!meets(line, frame) || within(line, frame)) continue;
            report(*t.view, "past its end " + shown(t.view->text()) + " " + describeRect(line) + " cut by the edge of " +
                                scroll.className() + " resting at " + number(at.x) + ", " + number(at.y) +
                                ": scrolling rests within " + number(lo.x) + "..." + number(hi.x) + " x " + number(lo.y) +
                                "..." + number(hi.y));
            return;
        }
    }

    void report(const View& v, const std::string& what) {
        std::string screen;
        for (const View* p = &v; p; p = p->superview())
            if (auto vc = p->viewController()) {
                // A container's own views (a navigation bar) belong to the screen it shows.
                screen = vc->visibleChild() ? vc->visibleChild()->className() : vc->className();
                break;
            }
        std::string line = (screen.empty() ? v.className() : screen) + ": " + what;
        if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
    }

    size_t order_ = 0;
    std::vector<Text> texts_;
    std::vector<Cover> covers_;
    std::vector<Panel> panels_;
    std::vector<Picture> pictures_;
    std::map<const View*, size_t> orders_;
    std::map<const View*, const Window*> windows_;
    std::map<const Image*, Rect> inks_;
    std::map<const View*, Rect> clips_;
    std::vector<std::string> lines_;
};

} // namespace

std::vector<std::string> layoutFlaws() {
    MENOLIA_ASSERT_MAIN_THREAD();
    View::layoutAllWindows();
    return Checker().run();
}

} // namespace ui
