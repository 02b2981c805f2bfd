#include "platform/ui/Snapshot.h"

#include <cairo.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/FrameTrace.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace gfx {
namespace {

// The C library's data of the desktop's time formats; none where it lacks them (the C
// locale's, then). Kept by name: the status bar asks at every frame.
locale_t timeFormats() {
    static std::map<std::string, locale_t> known; // main thread
    const std::string name = foundation::Locale::identifier(foundation::Locale::Category::Time);
    auto found = known.find(name);
    if (found == known.end()) {
        locale_t formats = newlocale(LC_TIME_MASK, (name + ".UTF-8").c_str(), nullptr);
        if (!formats) formats = newlocale(LC_TIME_MASK, name.c_str(), nullptr);
        found = known.emplace(name, formats).first;
    }
    return found->second;
}

// The clock's hours and minutes as the desktop's time formats write a short time: on the
// 12-hour clock with the locale's AM and PM ("7:58 AM") where its time is written so, else on
// the 24-hour one ("07:58"). From the C library's data: a launch draws the clock before any
// screen needs the date library.
std::string clockText(foundation::Date now) {
    const std::time_t t = static_cast<std::time_t>(std::floor(now.timeIntervalSince1970()));
    std::tm fields{};
    localtime_r(&t, &fields);
    const locale_t formats = timeFormats();
    const std::string time = formats ? nl_langinfo_l(T_FMT, formats) : "";
    const std::string half = formats ? nl_langinfo_l(fields.tm_hour < 12 ? AM_STR : PM_STR, formats) : "";
    const bool twelveHours = !half.empty() && (time.find("%I") != std::string::npos ||
                                               time.find("%l") != std::string::npos || time.find("%r") != std::string::npos);
    char text[64];
    if (twelveHours)
        std::snprintf(text, sizeof text, "%d:%02d %s", fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12, fields.tm_min,
                      half.c_str());
    else
        std::snprintf(text, sizeof text, "%02d:%02d", fields.tm_hour, fields.tm_min);
    return text;
}

void drawStatusBar(DrawingContext& ctx, double width) {
    auto& app = ui::Application::shared();
    if (app.isStatusBarHidden()) return;
    Color ink = app.statusBarStyle() == ui::StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
    double h = ui::Screen::statusBarHeight();
    // Signal dots.
    ctx.setFillColor(ink);
    for (int i = 0; i < 5; ++i) ctx.fillEllipse({6.0 + i * 6.5, h / 2 - 2.75, 5.5, 5.5});
    double x = 42;
    if (app.isNetworkActivityIndicatorVisible()) {
        ctx.setStrokeColor(ink);
        ctx.setLineWidth(1.5);
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            ctx.setStrokeColor(ink.withAlpha(0.3 + 0.7 * i / 7.0));
            ctx.strokeLine({x + 6 + std::cos(a) * 3, h / 2 + std::sin(a) * 3}, {x + 6 + std::cos(a) * 5.5, h / 2 + std::sin(a) * 5.5});
        }
    }
    const std::string time = clockText(foundation::Clock::now());
    TextStyle st;
    st.font = Font::boldSystemFont(12);
    st.color = ink;
    st.alignment = TextAlignment::Center;
    double th = st.font.lineHeight();
    ctx.drawText(time, {0, (h - th) / 2, width, th}, st, 1);
    // Battery.
    Rect battery{width - 30, h / 2 - 5, 22, 10};
    ctx.setStrokeColor(ink);
    ctx.setLineWidth(1);
    ctx.strokeRoundedRect(battery, 2.5);
    ctx.setFillColor(ink);
    ctx.fillRoundedRect(battery.inset(2, 2), 1);
    ctx.fillRect({battery.maxX() + 1, h / 2 - 2, 1.5, 4});
    st.alignment = TextAlignment::Right;
    st.font = Font::systemFont(12);
    ctx.drawText("100%", {battery.x - 60, (h - th) / 2, 56, th}, st, 1);
}

// The digit pad of number fields: three columns of wide keys, the bottom row ". 0 <-", its
// decimal key the separator numbers are written with here.
void drawNumberPad(DrawingContext& ctx, const Rect& k, bool decimal) {
    const std::string separator = decimal ? foundation::Locale::decimalSeparator() : "";
    const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", separator.c_str(), "0", "\u232B"};
    const double gap = 6, keyW = (k.width - 4 * gap) / 3, keyH = (k.height - 5 * gap) / 4;
    TextStyle st;
    st.font = Font::systemFont(24);
    st.alignment = TextAlignment::Center;
    for (int i = 0; i < 12; ++i) {
        Rect key{k.x + gap + (i % 3) * (keyW + gap), k.y + gap + (i / 3) * (keyH + gap), keyW, keyH};
        const bool blank = i == 9 || i == 11;
        if (!blank) {
            ctx.setFillColor(Color::white(0, 0.25));
            ctx.fillRoundedRect(key.offset(0, 1), 5);
            ctx.setFillColor(Color::whiteColor());
            ctx.fillRoundedRect(key, 5);
        }
        ctx.drawText(keys[i], {key.x, key.y + (keyH - 30) / 2, key.width, 30}, st, 1);
    }
}

void drawKeyboard(DrawingContext& ctx) {
    Rect k = ui::Keyboard::frame();
    ctx.setFillColor(Color::rgb(209, 213, 218));
    ctx.fillRect(k);
    if (const ui::KeyboardType type = ui::Keyboard::type(); ui::Keyboard::isKeypad(type)) {
        drawNumberPad(ctx, k, type == ui::KeyboardType::DecimalPad);
        return;
    }
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    double keyW = (k.width - 6) / 10 - 6, keyH = 42;
    TextStyle st;
    st.font = Font::systemFont(22);
    st.alignment = TextAlignment::Center;
    for (int r = 0; r < 3; ++r) {
        std::string row = rows[r];
        double total = row.size() * (keyW + 6) - 6;
        double x = k.x + (k.width - total) / 2, y = k.y + 8 + r * (keyH + 12);
        for (char c : row) {
            Rect key{x, y, keyW, keyH};
            ctx.setFillColor(Color::white(0, 0.25));
            ctx.fillRoundedRect(key.offset(0, 1), 5);
            ctx.setFillColor(Color::whiteColor());
            ctx.fillRoundedRect(key, 5);
            std::string s(1, c);
            ctx.drawText(s, {key.x, key.y + 8, key.width, 30}, st, 1);
            x += keyW + 6;
        }
    }
    double y = k.y + 8 + 3 * (keyH + 12);
    Rect space{k.x + 100, y, k.width - 200, keyH};
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRoundedRect(space, 5);
    st.font = Font::systemFont(16);
    ctx.drawText("space", {space.x, space.y + 11, space.width, 22}, st, 1);
    const Rect ret = ui::Keyboard::returnKeyFrame().value_or(Rect{k.maxX() - 92, y, 88, keyH});
    ctx.setFillColor(Color::rgb(171, 178, 188));
    ctx.fillRoundedRect(ret, 5);
    ctx.drawText("return", {ret.x, ret.y + 11, ret.width, 22}, st, 1);
}

// Where `view` and its subviews draw, in its superview's coordinates, each view's own drawing
// taken to lie in its bounds as a custom view's does; none where a transform makes it no
// rectangle. Empty when nothing is drawn.
std::optional<Rect> drawnExtent(const ui::View& view) {
    if (view.isHidden() || view.alpha() < 0.01) return Rect{};
    if (!view.transform().isIdentity()) return std::nullopt;
    const Rect frame = view.frame();
    Rect extent = frame;
    auto add = [&extent](const Rect& r) {
        if (r.isEmpty()) return;
        const double x = std::min(extent.x, r.x), y = std::min(extent.y, r.y);
        extent = {x, y, std::max(extent.maxX(), r.maxX()) - x, std::max(extent.maxY(), r.maxY()) - y};
    };
    if (const auto& sh = view.layerShadow(); sh && !view.backgroundColor().isClear())
        add(frame.offset(sh->offset.width, sh->offset.height));
    if (view.clipsToBounds()) return extent;
    const Rect b = view.bounds();
    for (const auto& sub : view.subviews()) {
        const std::optional<Rect> e = drawnExtent(*sub);
        if (!e) return std::nullopt;
        add(e->offset(frame.x - b.x, frame.y - b.y));
    }
    return extent;
}

// `r` of the context's user space in device pixels; none where the context turns or mirrors.
struct DeviceRect {
    double x1, y1, x2, y2;
};
std::optional<DeviceRect> deviceRect(cairo_t* cr, const Rect& r) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return std::nullopt;
    DeviceRect d{r.x, r.y, r.maxX(), r.maxY()};
    cairo_user_to_device(cr, &d.x1, &d.y1);
    cairo_user_to_device(cr, &d.x2, &d.y2);
    return d;
}

// The rectangle that `view` paints opaque over all it covers, in device pixels: an opaque
// background without corners, transform or alpha.
std::optional<DeviceRect> opaqueCover(cairo_t* cr, const ui::View& view) {
    if (view.isHidden() || view.alpha() < 1 || view.backgroundColor().alpha < 1 || view.cornerRadius() > 0 ||
        !view.transform().isIdentity())
        return std::nullopt;
    return deviceRect(cr, view.frame());
}

// What of `view`'s drawing the context can still show (within its clip), in device pixels; none
// where that is no rectangle, and an empty one when nothing.
std::optional<DeviceRect> seenOf(cairo_t* cr, const ui::View& view) {
    const std::optional<Rect> extent = drawnExtent(view);
    if (!extent) return std::nullopt;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const Rect seen = extent->intersection({x1, y1, x2 - x1, y2 - y1});
    if (seen.isEmpty()) return DeviceRect{0, 0, 0, 0};
    return deviceRect(cr, seen);
}

// Whether `cover` lies over all of `seen` (to a rounding error).
bool covers(const DeviceRect& cover, const DeviceRect& seen) {
    if (seen.x2 <= seen.x1 || seen.y2 <= seen.y1) return true;
    constexpr double e = 1e-6;
    return cover.x1 <= seen.x1 + e && cover.y1 <= seen.y1 + e && cover.x2 >= seen.x2 - e && cover.y2 >= seen.y2 - e;
}

} // namespace

void drawViewTree(DrawingContext& ctx, ui::View& view) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    auto keep = view.weak_from_this().lock();
    Rect b = view.bounds();
    Point c = view.center();
    ctx.save();
    ctx.translate(c.x, c.y);
    if (!view.transform().isIdentity()) ctx.concat(view.transform());
    ctx.translate(-b.width / 2, -b.height / 2);
    bool group = view.alpha() < 1;
    if (group) detail::pushGroup(ctx.cairo());
    Rect local{0, 0, b.width, b.height};
    double radius = view.cornerRadius();
    if (const auto& sh = view.layerShadow(); sh && !view.backgroundColor().isClear()) {
        ctx.setFillColor(sh->color.withAlpha(sh->color.alpha * sh->opacity));
        ctx.fillRoundedRect(local.offset(sh->offset.width, sh->offset.height), radius);
    }
    if (!view.backgroundColor().isClear()) {
        ctx.setFillColor(view.backgroundColor());
        ctx.fillRoundedRect(local, radius);
    }
    ctx.save();
    if (view.clipsToBounds()) {
        if (radius > 0) ctx.clipToRoundedRect(local, radius);
        else ctx.clipToRect(local);
    }
    ctx.translate(-b.x, -b.y);
    ctx.save();
    view.draw(ctx, b);
    ctx.restore();
    auto subs = view.subviews();
    // A subview under an opaque one that hides it whole is not drawn (a screen with another
    // sliding over it).
    std::vector<std::pair<std::size_t, DeviceRect>> opaque;
    for (std::size_t i = 1; i < subs.size(); ++i)
        if (auto cover = opaqueCover(ctx.cairo(), *subs[i])) opaque.emplace_back(i, *cover);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        bool hidden = false;
        if (!opaque.empty() && opaque.back().first > i)
            if (const std::optional<DeviceRect> seen = seenOf(ctx.cairo(), *subs[i]))
                hidden = std::any_of(opaque.begin(), opaque.end(),
                                     [&](const auto& cover) { return cover.first > i && covers(cover.second, *seen); });
        if (!hidden) drawViewTree(ctx, *subs[i]);
    }
    ctx.restore();
    if (view.borderWidth() > 0 && !view.borderColor().isClear()) {
        ctx.setStrokeColor(view.borderColor());
        ctx.setLineWidth(view.borderWidth());
        double w = view.borderWidth() / 2;
        ctx.strokeRoundedRect(local.inset(w, w), std::max(0.0, radius - w));
    }
    if (group) {
        detail::popGroup(ctx.cairo(), view.alpha());
    }
    ctx.restore();
}

std::shared_ptr<const Image> renderView(ui::View& view, double scale) {
    if (scale <= 0) scale = ui::Screen::scale();
    view.layoutIfNeeded();
    Rect b = view.bounds();
    return Image::draw(b.size(), scale, [&](DrawingContext& ctx) {
        Point c = view.center();
        // Draw the view at the picture's origin.
        ctx.translate(-(c.x - b.width / 2), -(c.y - b.height / 2));
        drawViewTree(ctx, view);
    });
}

bool snapshot(ui::View& view, const std::filesystem::path& path, double scale) {
    auto img = renderView(view, scale);
    return img && img->writePNG(path);
}

namespace {
detail::FrameCache& screenFrames() {
    static detail::FrameCache cache;
    return cache;
}
double lastScreenScale = 0; // main thread
} // namespace

std::shared_ptr<const Image> renderScreen(double scale) {
    // A screen drawn once is likely drawn again: its next pictures are decoded ahead.
    setFramesWillBeDrawn(true);
    if (scale <= 0) scale = ui::Screen::scale();
    lastScreenScale = scale;
    const Size size = ui::Screen::bounds().size();
    if (detail::recordingDraws()) return Image::draw(size, scale, [](DrawingContext& ctx) { drawScreen(ctx); });
    const auto [width, height] = Image::pixelSize(size, scale);
    return Image::drawOn(screenFrames().frameSurface(width, height), scale, [](DrawingContext& ctx) {
        screenFrames().drawFrame(ctx.cairo(), [&] { drawScreen(ctx); });
    });
}

std::size_t reusedScreenFrames() { return screenFrames().reusedFrames(); }
std::size_t screenFramesDrawn() { return screenFrames().framesDrawn(); }
double screenScaleDrawn() { return lastScreenScale; }

bool screenDiffersFromLast(double scale) {
    if (detail::recordingDraws()) return true;
    if (scale <= 0) scale = ui::Screen::scale();
    const auto [width, height] = Image::pixelSize(ui::Screen::bounds().size(), scale);
    // The operations are summarised as a frame's are, on a target of the frame's size that keeps
    // no pixels (what is hidden depends on what the target can show); none paints.
    const cairo_rectangle_t extents{0, 0, static_cast<double>(width), static_cast<double>(height)};
    cairo_surface_t* nowhere = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(nowhere);
    cairo_scale(cr, scale, scale);
    bool same;
    {
        DrawingContext ctx(cr);
        same = screenFrames().repeatsLast(cr, width, height, [&] { drawScreen(ctx); });
    }
    cairo_destroy(cr);
    cairo_surface_destroy(nowhere);
    return !same;
}

void drawScreen(DrawingContext& ctx) {
    ui::View::layoutAllWindows();
    Rect screen = ui::Screen::bounds();
    ctx.setFillColor(Color::black());
    ctx.fillRect(screen);
    auto windows = ui::Application::shared().windows();
    for (auto& w : windows)
        if (!w->isHidden() && w->windowLevel() < ui::Window::LevelAlert) drawViewTree(ctx, *w);
    drawStatusBar(ctx, screen.width);
    for (auto& w : windows)
        if (!w->isHidden() && w->windowLevel() >= ui::Window::LevelAlert) drawViewTree(ctx, *w);
    if (ui::Keyboard::isVisible()) drawKeyboard(ctx);
}

bool snapshotScreen(const std::filesystem::path& path, double scale) {
    auto img = renderScreen(scale);
    return img && img->writePNG(path);
}

} // namespace gfx
