// A frame of the home, calendar and charts screens at scale 2, over the cycles of BenchSupport,
// against its floor: a plain Cairo/Pango program drawing the same pictures (the same pixels into
// the same rectangles) and the same texts on a surface of the same size, alternating so that a
// busy machine disturbs both alike. Beside them the same frame drawn anew, without the start
// kept from the frame before. And each screen's first frame after a launch (the window has shown
// the launch screen, the pictures' cache is empty, the screen new) against its later frames.
//
//   build/bench/bench_screen_frames
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "calendar/CalendarViewController.h"
#include "charts/MNChartsSummaryViewController.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "shell/MNStartupViewController.h"
#include "shell/MainViewController.h"
#include "views/Skin.h"

namespace {

constexpr double kScale = 2;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <class Work>
double milliseconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What one frame drew.
struct Recording : gfx::DrawRecorder {
    struct Picture {
        cairo_surface_t* pixels;
        gfx::Rect rect;
    };
    struct Text {
        std::string text;
        std::string font;
        double width;
        int maxLines;
    };
    std::vector<Picture> pictures;
    std::vector<Text> texts;

    ~Recording() override {
        for (auto& p : pictures) cairo_surface_destroy(p.pixels);
    }
    void picture(cairo_surface_t* pixels, const gfx::Rect& onSurface) override {
        pictures.push_back({cairo_surface_reference(pixels), onSurface});
    }
    void text(const std::string& text, const gfx::Font& font, double width, int maxLines) override {
        texts.push_back({text,
                         font.family() + (font.isBold() ? " Bold " : " ") + std::to_string(font.pointSize() * kScale) + "px",
                         width * kScale, maxLines});
    }
};

// The floor: the recorded pictures and texts drawn with Cairo and Pango on a new surface.
class Floor {
public:
    explicit Floor(const Recording& recording) : recording_(recording) {
        for (const auto& t : recording_.texts) fonts_.push_back(pango_font_description_from_string(t.font.c_str()));
    }
    ~Floor() {
        for (auto* f : fonts_) pango_font_description_free(f);
    }
    void draw(gfx::Size size) const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * kScale),
                                                              static_cast<int>(size.height * kScale));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        for (const auto& p : recording_.pictures) {
            cairo_save(cr);
            cairo_rectangle(cr, p.rect.x, p.rect.y, p.rect.width, p.rect.height);
            cairo_clip(cr);
            cairo_translate(cr, p.rect.x, p.rect.y);
            cairo_scale(cr, p.rect.width / cairo_image_surface_get_width(p.pixels),
                        p.rect.height / cairo_image_surface_get_height(p.pixels));
            cairo_set_source_surface(cr, p.pixels, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            // As the screens draw a picture: its edge pixels reach the rectangle's edge.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        PangoLayout* layout = pango_cairo_create_layout(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (std::size_t i = 0; i < recording_.texts.size(); ++i) {
            const auto& t = recording_.texts[i];
            pango_layout_set_font_description(layout, fonts_[i]);
            pango_layout_set_width(layout, t.width > 0 ? static_cast<int>(t.width * PANGO_SCALE) : -1);
            pango_layout_set_text(layout, t.text.c_str(), -1);
            cairo_move_to(cr, 0, static_cast<double>(i % 40) * 20);
            pango_cairo_show_layout(cr, layout);
        }
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }

private:
    const Recording& recording_;
    std::vector<PangoFontDescription*> fonts_;
};

// The screen drawn without the kept start of the frame before.
gfx::ImageRef drawAnew() {
    return gfx::Image::draw(ui::Screen::bounds().size(), kScale, [](gfx::DrawingContext& ctx) { gfx::drawScreen(ctx); });
}

struct Figures {
    double frame = 0, anew = 0, floor = 0, first = 0;
    std::size_t pictures = 0, texts = 0;
};
std::map<std::string, Figures>& results() {
    static std::map<std::string, Figures> all;
    return all;
}

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::history();
    foundation::StringTable::clear();
    foundation::Locale::setCurrentIdentifier("en_US");
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    ui::Application::resetForTests();
    ui::Screen::reset();
    MNSkin::reset();
    // The window's first frames show the launch screen, before any screen of the application.
    ui::Driver driver;
    auto launch = std::make_shared<ui::Window>();
    launch->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<MNStartupViewController>()));
    launch->makeKeyAndVisible();
    driver.settle();
    gfx::renderScreen(kScale);
    ui::Application::shared().removeWindow(launch.get());
}

std::shared_ptr<ui::ViewController> makeScreen(const std::string& which) {
    if (which == "home") return std::make_shared<MainViewController>();
    if (which == "calendar") return std::make_shared<CalendarViewController>("CalendarViewController");
    return std::make_shared<MNChartsSummaryViewController>();
}

void BM_Frame(benchmark::State& state, const std::string& which) {
    prepare();
    ui::Driver driver;
    // As after a launch: no picture decoded yet.
    gfx::Image::clearCache();
    auto screen = makeScreen(which);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    driver.settle();
    // The home screen lifts its cover a quarter of a second after it appears.
    foundation::RunLoop::main().advance(0.3);
    driver.settle();
    Figures figures;
    figures.first = milliseconds([] { benchmark::DoNotOptimize(gfx::renderScreen(kScale).get()); });
    Recording recording;
    gfx::setDrawRecorder(&recording);
    gfx::renderScreen(kScale);
    gfx::setDrawRecorder(nullptr);
    const Floor floor(recording);
    const gfx::Size size = ui::Screen::bounds().size();
    std::vector<double> frames, anew, floors;
    for (auto _ : state) {
        frames.push_back(milliseconds([] { benchmark::DoNotOptimize(gfx::renderScreen(kScale).get()); }));
        anew.push_back(milliseconds([] { benchmark::DoNotOptimize(drawAnew().get()); }));
        floors.push_back(milliseconds([&] { floor.draw(size); }));
    }
    figures.frame = median(frames);
    figures.anew = median(anew);
    figures.floor = median(floors);
    figures.pictures = recording.pictures.size();
    figures.texts = recording.texts.size();
    results()[which] = figures;
    state.counters["pictures"] = static_cast<double>(figures.pictures);
    state.counters["texts"] = static_cast<double>(figures.texts);
    state.counters["frame_ms"] = figures.frame;
    state.counters["anew_ms"] = figures.anew;
    state.counters["floor_ms"] = figures.floor;
    state.counters["ratio"] = figures.frame / figures.floor;
    state.counters["first_frame_ms"] = figures.first;
    ui::Application::shared().removeWindow(window.get());
    window.reset();
    screen.reset();
    foundation::RunLoop::main().advance(5);
}
BENCHMARK_CAPTURE(BM_Frame, home, std::string("home"))->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK_CAPTURE(BM_Frame, calendar, std::string("calendar"))->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK_CAPTURE(BM_Frame, charts, std::string("charts"))->Unit(benchmark::kMillisecond)->Iterations(41);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%-10s %8s %6s %9s %7s %9s %9s %11s %9s %14s\n", "screen", "pictures", "texts", "frame_ms", "ratio",
                "anew_ms", "floor_ms", "anew_ratio", "first_ms", "first-frame_ms");
    for (const auto& [name, f] : results())
        std::printf("%-10s %8zu %6zu %9.2f %7.2f %9.2f %9.2f %11.2f %9.2f %14.2f\n", name.c_str(), f.pictures, f.texts,
                    f.frame, f.frame / f.floor, f.anew, f.floor, f.anew / f.floor, f.first, f.first - f.frame);
    return 0;
}
