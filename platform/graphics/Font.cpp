#include "platform/graphics/Font.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cctype>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/Text.h"

namespace gfx {
namespace {

// The system's configuration and fonts, as the font system's own start-up reads them, less
// the descriptions of every rule file it does not use, which that start-up parses as well.
// Null on a failure: the font map then starts the font system the usual way.
FcConfig* loadFontConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (config && FcConfigParseAndLoad(config, nullptr, FcTrue) && FcConfigBuildFonts(config)) return config;
    if (config) FcConfigDestroy(config);
    return nullptr;
}

foundation::Mutex preparingMutex;
std::future<FcConfig*>& preparing() REQUIRES(preparingMutex) {
    static std::future<FcConfig*> future; // at exit, waits for a reading still under way
    return future;
}

} // namespace

void prepareFonts() {
    foundation::MutexLock lock(preparingMutex);
    if (!preparing().valid()) preparing() = std::async(std::launch::async, loadFontConfiguration);
}

namespace detail {

foundation::RecursiveMutex& fontSystemLock() {
    static foundation::RecursiveMutex lock;
    return lock;
}

namespace {
std::atomic<int> mainAsks{0};
foundation::Mutex mainAsksMutex; // orders a wait on mainAsks with its end
std::condition_variable mainAsksEnded;
thread_local int heldDepth = 0;
thread_local bool aheadOfFrames = false;
} // namespace

FontSystemLock::FontSystemLock(foundation::RecursiveMutex& mutex)
    : mutex_(mutex), main_(foundation::RunLoop::main().isMainThread()) {
    if (main_) {
        ++mainAsks;
        mutex_.lock();
    } else if (aheadOfFrames && heldDepth == 0) {
        for (;;) {
            {
                foundation::MutexLock lock(mainAsksMutex);
                lock.wait(mainAsksEnded, [] { return mainAsks.load() == 0; });
            }
            mutex_.lock();
            if (mainAsks.load() == 0) break;
            mutex_.unlock();
        }
    } else {
        mutex_.lock();
    }
    ++heldDepth;
}

FontSystemLock::~FontSystemLock() {
    --heldDepth;
    mutex_.unlock();
    if (main_ && --mainAsks == 0) {
        foundation::MutexLock lock(mainAsksMutex);
        mainAsksEnded.notify_all();
    }
}

AheadOfFrames::AheadOfFrames() { aheadOfFrames = true; }
AheadOfFrames::~AheadOfFrames() { aheadOfFrames = false; }

int mainThreadFontAsks() { return mainAsks.load(); }

PangoFontMap* fontMap() {
    static PangoFontMap* map = [] {
        FcConfig* config = nullptr;
        {
            foundation::MutexLock lock(preparingMutex);
            config = preparing().valid() ? preparing().get() : loadFontConfiguration();
        }
        if (config) {
            FcConfigSetCurrent(config);
            FcConfigDestroy(config); // the font system keeps its own reference
        }
        PangoFontMap* m = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72.0);
        return m;
    }();
    return map;
}

PangoContext* newContext() {
    PangoContext* ctx = pango_font_map_create_context(fontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

PangoFontDescription* newDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family().c_str());
    pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // DejaVu Sans and Mono have oblique faces, Serif an italic one; either request finds them.
    pango_font_description_set_style(desc, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    return desc;
}

} // namespace detail

namespace {

const char* kSystemName = "System";
const char* kBoldSystemName = "System-Bold";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Metrics {
    double ascent = 0;
    double descent = 0;
};

using FaceAndSize = std::tuple<std::string, bool, bool, double>;
FaceAndSize faceAndSize(const Font& font) {
    return std::make_tuple(font.family(), font.isBold(), font.isItalic(), font.pointSize());
}

Metrics metricsOf(const Font& font) {
    static std::map<FaceAndSize, Metrics> cache GUARDED_BY(detail::fontSystemLock());
    detail::FontSystemLock lock(detail::fontSystemLock());
    auto key = faceAndSize(font);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    Metrics m;
    PangoContext* ctx = detail::newContext();
    PangoFontDescription* desc = detail::newDescription(font);
    if (PangoFont* pf = pango_context_load_font(ctx, desc)) {
        // The face's own extents, as the font system's metrics take them: its full metrics
        // would lay out a sample sentence for widths no one reads, several times the cost of
        // loading the font, on every size's first use.
        hb_font_extents_t extents{};
        hb_font_get_extents_for_direction(pango_font_get_hb_font(pf), HB_DIRECTION_LTR, &extents);
        m.ascent = extents.ascender / double(PANGO_SCALE);
        m.descent = -extents.descender / double(PANGO_SCALE);
        g_object_unref(pf);
    }
    pango_font_description_free(desc);
    g_object_unref(ctx);
    cache[key] = m;
    return m;
}

} // namespace

void prepareFont(const Font& font) {
    // Without frames, text is laid out only as it is measured: nothing is loaded ahead.
    if (!framesWillBeDrawn()) return;
    static foundation::Mutex mutex;
    static std::set<FaceAndSize> asked GUARDED_BY(mutex);
    {
        foundation::MutexLock lock(mutex);
        if (!asked.insert(faceAndSize(font)).second) return;
    }
    prepareAhead([font] {
        detail::FontSystemLock lock(detail::fontSystemLock());
        // The face at this size, its metrics and the shapes of digits and letters.
        font.lineHeight();
        TextStyle style;
        style.font = font;
        TextLayout(AttributedString("0123456789 Aa"), style, 0, 0).size();
    });
}

Font::Font() : Font(kSystemName, 17) {}

Font::Font(std::string name, double size) : name_(std::move(name)), size_(size) {
    std::string n = lower(name_);
    auto has = [&](const char* part) { return n.find(part) != std::string::npos; };
    if (has("georgia") || has("times") || has("serif") || has("palatino") || has("baskerville") ||
        has("didot") || has("cochin") || has("garamond"))
        family_ = "DejaVu Serif";
    else if (has("courier") || has("menlo") || has("mono"))
        family_ = "DejaVu Sans Mono";
    else
        family_ = "DejaVu Sans";
    if (has("sans serif")) family_ = "DejaVu Sans";
    bold_ = has("bold") || has("heavy") || has("black");
    // "HelveticaNeue-Italic", "Helvetica-BoldOblique", "Arial-ItalicMT", "System-Italic".
    italic_ = has("italic") || has("oblique");
}

Font Font::systemFont(double size) { return Font(kSystemName, size); }
Font Font::boldSystemFont(double size) { return Font(kBoldSystemName, size); }
Font Font::italicSystemFont(double size) { return Font("System-Italic", size); }
Font Font::boldItalicSystemFont(double size) { return Font("System-BoldItalic", size); }
Font Font::named(const std::string& name, double size) { return Font(name, size); }
Font Font::withSize(double size) const { return Font(name_, size); }

std::string Font::faceName() const {
    detail::FontSystemLock lock(detail::fontSystemLock());
    std::string name;
    PangoContext* ctx = detail::newContext();
    PangoFontDescription* desc = detail::newDescription(*this);
    if (PangoFont* pf = pango_context_load_font(ctx, desc)) {
        if (PangoFontFace* face = pango_font_get_face(pf)) {
            PangoFontFamily* family = pango_font_face_get_family(face);
            name = std::string(family ? pango_font_family_get_name(family) : family_.c_str()) + " " +
                   pango_font_face_get_face_name(face);
            if (pango_font_face_is_synthesized(face)) name += " (synthesized)";
        }
        g_object_unref(pf);
    }
    pango_font_description_free(desc);
    g_object_unref(ctx);
    return name;
}

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
double Font::lineHeight() const {
    Metrics m = metricsOf(*this);
    return m.ascent + m.descent;
}

} // namespace gfx
