#include "platform/ui/LayoutCheck.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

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
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Half a point either way is rounding, not a flaw.
constexpr double kSlack = 0.5;

struct Text {
    const Label* label = nullptr;
    size_t order = 0;
    Rect rect;    // where the text is drawn, in the window
    Rect visible; // the part of it its clipping superviews let through
};

struct Cover {
    std::string name;
    Rect rect;
    size_t order = 0;
    const View* view = nullptr; // null: drawn over every window (status bar, keyboard)
    const Window* window = nullptr;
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

bool within(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
           inner.maxY() <= outer.maxY() + kSlack;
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

// Where the label draws its text, in its own coordinates (as Label::draw places it).
Rect textRectOf(const Label& label, Size drawn) {
    Rect b = label.bounds();
    // A clipping label draws its line whole past its frame's sides; only superviews cut it.
    double w = label.lineBreakMode() == LineBreakMode::Clip ? drawn.width : std::min(drawn.width, b.width);
    double x = b.x;
    switch (label.textAlignment()) {
    case TextAlignment::Center: x += (b.width - w) / 2; break;
    case TextAlignment::Right: x += b.width - w; break;
    default: break;
    }
    return {x, b.y + (b.height - drawn.height) / 2, w, drawn.height};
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
            // A faint edge of antialiasing or shadow is no ink a text could be read against.
            if ((row[x] >> 24) < 32) continue;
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
            if (!windows[i]->isHidden()) visit(*windows[i], windows[i]->bounds(), windows[i].get());
        const Rect screen = Screen::bounds();
        if (!Application::shared().isStatusBarHidden())
            covers_.push_back({"the status bar", {0, 0, screen.width, Screen::statusBarHeight()}, order_, nullptr, nullptr});
        if (Keyboard::isVisible()) covers_.push_back({"the keyboard", Keyboard::frame(), order_, nullptr, nullptr});
        for (auto& t : texts_) checkText(t);
        for (auto& t : hidden_) checkReach(t, *scrollAncestor(*t.label));
        return lines_;
    }

private:
    void visit(const View& v, Rect clip, const Window* window) {
        if (v.isHidden() || v.alpha() < 0.01) return;
        const size_t order = order_++;
        orders_[&v] = order;
        clips_[&v] = clip;
        windows_[&v] = window;
        Rect frame = v.frameInWindow();
        if (isBar(v)) covers_.push_back({v.className(), frame, order, &v, window});
        if (auto label = dynamic_cast<const Label*>(&v); label && !label->text().empty() && !clip.isEmpty())
            addText(*label, order, clip);
        if (auto picker = dynamic_cast<const DatePicker*>(&v); picker && !clip.isEmpty()) checkWheels(*picker);
        if (v.clipsToBounds()) clip = clip.intersection(frame);
        auto subs = v.visibleSubviews();
        for (auto& s : subs) visit(*s, clip, window);
        if (subs.size() > 1 && !dynamic_cast<const TableView*>(&v)) checkSiblings(subs);
    }

    void addText(const Label& label, size_t order, const Rect& clip) {
        Fit fit = fitOf(label);
        Text t{&label, order, {}, {}};
        Rect local = textRectOf(label, fit.drawn.width > 0 ? fit.drawn : fit.needed);
        t.rect = label.convert(local, nullptr);
        t.visible = t.rect.intersection(clip);
        if (t.visible.isEmpty()) {
            // Clipped away whole: scrolling content must still be reachable.
            if (scrollAncestor(label)) hidden_.push_back(t);
            return;
        }
        texts_.push_back(t);
        const Rect b = label.bounds();
        if (b.width <= 0 || b.height <= 0) {
            report(label, "cut " + shown(label.text()) + ": its frame " + describeRect(label.frameInWindow()) + " has no room");
        } else if (fit.linesNeeded > fit.linesDrawn ||
                   (fit.needed.width > b.width + kSlack && !(label.lineBreakMode() == LineBreakMode::Clip && fit.linesDrawn == 1))) {
            report(label, "cut " + shown(label.text()) + ": needs " + number(fit.needed.width) + " x " +
                              number(fit.needed.height) + " on " + std::to_string(fit.linesNeeded) + " line(s), has " +
                              number(b.width) + " x " + number(b.height));
        }
        // Lines a little taller than a short frame spill over its edges uncut: what clips
        // them is judged with the clipping superviews.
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

    // Texts and pictures of one sibling drawn over the texts of an earlier one.
    void checkSiblings(const std::vector<std::shared_ptr<View>>& subs) {
        std::vector<std::vector<size_t>> textsOf(subs.size());
        std::vector<std::vector<const View*>> picturesOf(subs.size());
        std::vector<std::vector<Rect>> panelsOf(subs.size());
        // A bar's texts over the screen's are judged as the screen's texts under the bar.
        for (size_t i = 0; i < subs.size(); ++i)
            if (!isBar(*subs[i])) collect(*subs[i], textsOf[i], picturesOf[i], panelsOf[i]);
        // A text wholly under an opaque view drawn after it is hidden by a panel, not overlapped.
        auto hiddenBy = [&](const Rect& text, size_t j) {
            return std::any_of(panelsOf[j].begin(), panelsOf[j].end(), [&](const Rect& p) { return within(text, p); });
        };
        for (size_t i = 0; i < subs.size(); ++i) {
            for (size_t j = i + 1; j < subs.size(); ++j) {
                for (size_t a : textsOf[i]) {
                    if (hiddenBy(texts_[a].visible, j)) continue;
                    for (size_t b : textsOf[j]) {
                        if (!meets(texts_[a].visible, texts_[b].visible)) continue;
                        report(*texts_[a].label, "overlap " + shown(texts_[a].label->text()) + " " +
                                                     describeRect(texts_[a].visible) + " and " +
                                                     shown(texts_[b].label->text()) + " " + describeRect(texts_[b].visible));
                    }
                    for (const View* p : picturesOf[j]) {
                        Rect r = inkOf(*p);
                        // A picture that hides the whole text is a panel over it, not a cut.
                        if (!meets(texts_[a].visible, r) || within(texts_[a].visible, r)) continue;
                        report(*texts_[a].label, "covered " + shown(texts_[a].label->text()) + " " +
                                                     describeRect(texts_[a].visible) + " by " + p->describe() + " " +
                                                     describeRect(r));
                    }
                }
                // A text drawn over the marks of an earlier sibling's picture or over part of its
                // control; one on an even part of a picture sits on a plate.
                for (size_t b : textsOf[j]) {
                    // A label filled with its own colour (a badge) is read against that.
                    if (texts_[b].label->backgroundColor().alpha > 0.9) continue;
                    for (const View* p : picturesOf[i]) {
                        // Scrolling content passing over what lies outside its scroll view is judged
                        // by what scrolling can show.
                        const ScrollView* scroll = scrollAncestor(*texts_[b].label);
                        if (scroll && !p->isDescendantOf(scroll)) continue;
                        if (!marksUnder(*p, texts_[b].visible)) continue;
                        report(*texts_[b].label, "drawn over " + p->describe() + " " + describeRect(inkOf(*p)) + ": " +
                                                     shown(texts_[b].label->text()) + " " + describeRect(texts_[b].visible));
                    }
                }
            }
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
        if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return !within(text, ink);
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
        const auto step = [](uint32_t a, uint32_t b) {
            for (int c = 0; c < 32; c += 8)
                if (std::abs(static_cast<int>((a >> c) & 0xff) - static_cast<int>((b >> c) & 0xff)) > 64) return true;
            return false;
        };
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((x + 1 < x1 && step(at(x, y), at(x + 1, y))) || (y + 1 < y1 && step(at(x, y), at(x, y + 1)))) return true;
        return false;
    }

    // The texts (indices into texts_, gathered already) and pictures of a subtree.
    void collect(const View& v, std::vector<size_t>& texts, std::vector<const View*>& pictures, std::vector<Rect>& panels) {
        if (v.isHidden() || v.alpha() < 0.01) return;
        if (v.backgroundColor().alpha > 0.9 && v.alpha() > 0.9) panels.push_back(v.frameInWindow());
        if (auto label = dynamic_cast<const Label*>(&v)) {
            for (size_t i = 0; i < texts_.size(); ++i)
                if (texts_[i].label == label) texts.push_back(i);
        }
        if (auto image = dynamic_cast<const ImageView*>(&v); image && image->image()) pictures.push_back(&v);
        if (auto button = dynamic_cast<const Button*>(&v); button && button->currentBackgroundImage()) pictures.push_back(&v);
        if (dynamic_cast<const Switch*>(&v) || dynamic_cast<const SegmentedControl*>(&v)) pictures.push_back(&v);
        for (auto& s : v.visibleSubviews()) collect(*s, texts, pictures, panels);
    }

    void checkText(const Text& t) {
        const Label& label = *t.label;
        const Window* window = windows_[&label];
        const bool inBar = insideBar(label);
        const ScrollView* scroll = scrollAncestor(label);
        if (scroll) {
            checkReach(t, *scroll);
        } else if (!within(t.rect, Screen::bounds())) {
            report(label, "off screen " + shown(label.text()) + " " + describeRect(t.rect));
        } else if (!within(t.rect, t.visible)) {
            report(label, "clipped " + shown(label.text()) + " " + describeRect(t.rect) + " shows " + describeRect(t.visible));
        }
        for (auto& c : covers_) {
            if (c.order <= t.order || (c.window && c.window != window) || !meets(t.visible, c.rect)) continue;
            // A bar's own texts meet only what is drawn over every window; scrolling content
            // under a bar is judged by what scrolling can show.
            if (c.view && (inBar || scroll)) continue;
            report(label, "under " + c.name + " " + shown(label.text()) + " " + describeRect(t.visible));
        }
    }

    // Scrolling content is judged inside its scroll view: some offset must show it whole, clear
    // of the bars drawn over the scroll view's edges.
    void checkReach(const Text& t, const ScrollView& scroll) {
        const Rect frame = scroll.frameInWindow();
        double top = frame.y, bottom = frame.maxY();
        const Window* window = windows_[&scroll];
        const size_t order = orders_[&scroll];
        // Bars stacked on an edge (the status bar over a navigation bar) cover it together.
        for (bool grew = true; grew;) {
            grew = false;
            for (auto& c : covers_) {
                if (c.order <= order || (c.window && c.window != window) || !meets(frame, c.rect)) continue;
                if (c.rect.y <= top + kSlack && c.rect.maxY() > top + kSlack) {
                    top = c.rect.maxY();
                    grew = true;
                } else if (c.rect.maxY() >= bottom - kSlack && c.rect.y < bottom - kSlack) {
                    bottom = c.rect.y;
                    grew = true;
                }
            }
        }
        // The text in the scroll view's content coordinates.
        Point o = scroll.convertFromWindow(t.rect.origin());
        Rect text{o.x, o.y, t.rect.width, t.rect.height};
        Point lo = scroll.minContentOffset(), hi = scroll.maxContentOffset();
        const Rect b = scroll.bounds();
        double reachTop = lo.y + (top - frame.y), reachBottom = hi.y + b.height - (frame.maxY() - bottom);
        double reachLeft = lo.x, reachRight = hi.x + b.width;
        if (text.y < reachTop - kSlack || text.maxY() > reachBottom + kSlack || text.x < reachLeft - kSlack ||
            text.maxX() > reachRight + kSlack)
            report(*t.label, "out of reach " + shown(t.label->text()) + " at " + describeRect(text) + " in " +
                                 scroll.className() + ": scrolling shows " + number(reachLeft) + "..." + number(reachRight) +
                                 " x " + number(reachTop) + "..." + number(reachBottom));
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
    std::vector<Text> hidden_;
    std::vector<Cover> covers_;
    std::map<const View*, size_t> orders_;
    std::map<const View*, const Window*> windows_;
    std::map<const Image*, Rect> inks_;
    std::map<const View*, Rect> clips_;
    std::vector<std::string> lines_;
};

} // namespace

std::vector<std::string> layoutFlaws() {
    View::layoutAllWindows();
    return Checker().run();
}

} // namespace ui
