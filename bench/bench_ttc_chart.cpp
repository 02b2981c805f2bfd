// The TTC chart of the newest two cycles of 20 years of daily temperatures on the real page
// engine (run under xvfb-run): building the load call, and the call evaluated and drawn in the
// page until "chart.height" is read. Medians are printed as counters.
//
//   xvfb-run -a build/bench/bench_ttc_chart

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "fertility/MNTtcService.h"
#include "model/MNNote2.h"
#include "platform/foundation/Folders.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"

namespace {

using bench::median;

bench::History& temperatureHistory() {
    static bench::History* h = [] {
        auto* history = new bench::History();
        Database& db = *MNNote2::database();
        Database::Transaction unit(db);
        for (DayKey day = 19980406; day <= 20180402; day = bench::addDays(day, 1)) {
            bench::mustWrite(db.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, temp, symptoms, moods, pills, remark, cm, other_data) "
                                              "VALUES (?, ?, '', '', '', '', ?, ?)",
                                              {day, 36.3 + (day % 5) * 0.1, day % 6, std::string("{\"ttc_opk\":") + std::to_string(day % 3) + "}"}));
        }
        bench::mustWrite(unit.commit());
        MNTtcService::sharedService().registerDefaults();
        return history;
    }();
    return *h;
}

// Evaluates and waits on the loop for the answer.
nlohmann::json evaluate(ui::WebView& page, const std::string& script) {
    nlohmann::json result;
    bool done = false;
    page.evaluateJavaScript(script, [&](const nlohmann::json& value, const std::optional<foundation::Error>&) {
        result = value;
        done = true;
    });
    while (!done) {
        foundation::RunLoop::main().runUntilIdle();
        if (!done) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return result;
}

// Milliseconds from asking to the answer's arrival on the main loop.
double answerTime(ui::WebView& page, const std::string& script) {
    const auto begin = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> answered;
    page.evaluateJavaScript(script, [&](const nlohmann::json&, const std::optional<foundation::Error>&) {
        answered = std::chrono::steady_clock::now();
    });
    while (!answered) {
        foundation::RunLoop::main().runUntilIdle();
        if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::chrono::duration<double, std::milli>(*answered - begin).count();
}

void BM_TtcChartNewestTwoCycles(benchmark::State& state) {
    if (!web::WebKitWebView::displayAvailable()) {
        state.SkipWithError("needs a display");
        return;
    }
    bench::History& h = temperatureHistory();
    auto screen = std::make_shared<ui::ViewController>();
    auto page = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
    screen->view()->addSubview(page);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    const auto base = foundation::Folders::resources() / "ttc";
    std::ifstream in(base / "ttc_chart.html");
    std::stringstream html;
    html << in.rdbuf();
    page->loadHTMLString(html.str(), base);
    evaluate(*page, "document.readyState");
    while (evaluate(*page, "typeof TTCChartTTC").get<std::string>() != "object") foundation::RunLoop::main().runUntilIdle();
    evaluate(*page, "TTCModule.set_today(20180402)");

    std::vector<Period> starts = Period::allPeriodStartDates();
    const std::vector<Period> newest = {starts[starts.size() - 1], starts[starts.size() - 2]};
    std::vector<double> calls, drawn, inPage, trivial, parse;
    std::size_t bytes = 0;
    double height = 0;
    for (auto _ : state) {
        std::string call;
        calls.push_back(bench::meanMicroseconds(1, [&] { call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(newest); }) / 1000);
        bytes = call.size();
        // The screen's chain: the call, then `chart.height` asked from the call's completion. The
        // time is taken when the height arrives; the loop then still turns while the engine settles.
        const auto begin = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> answered;
        page->evaluateJavaScript(call, [&](const nlohmann::json&, const std::optional<foundation::Error>&) {
            page->evaluateJavaScript("chart.height", [&](const nlohmann::json& value, const std::optional<foundation::Error>&) {
                height = value.is_number() ? value.get<double>() : 0;
                answered = std::chrono::steady_clock::now();
            });
        });
        while (!answered) {
            foundation::RunLoop::main().runUntilIdle();
            if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        drawn.push_back(std::chrono::duration<double, std::milli>(*answered - begin).count());
        // Apart: the drawing inside the page, a trivial round trip and parsing the document alone.
        inPage.push_back(evaluate(*page, "(function(){var t=performance.now();" + call + ";return performance.now()-t;})()").get<double>());
        trivial.push_back(answerTime(*page, "1"));
        parse.push_back(answerTime(*page, "var big = " + call.substr(call.find('{'), call.rfind('}') - call.find('{') + 1) + "; 0"));
    }
    state.counters["cycles"] = h.cycles;
    state.counters["call_ms"] = median(calls);
    state.counters["call_kB"] = static_cast<double>(bytes) / 1000;
    state.counters["drawn_ms"] = median(drawn);
    state.counters["height"] = height;
    state.counters["in_page_ms"] = median(inPage);
    state.counters["trivial_ms"] = median(trivial);
    state.counters["parse_ms"] = median(parse);
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_TtcChartNewestTwoCycles)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
