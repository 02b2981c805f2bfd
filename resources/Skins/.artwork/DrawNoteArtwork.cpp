// Draws the day-note editor's catalogue pictures at build time.
//
//   menolia_note_art <resource folder>
//
// writes into <resource folder>/images, with "@2x" variants:
// - symptoms/<name>0.png .. <name>3.png: the three-level control of a symptom row, nothing chosen
//   (0) or level 1 to 3 chosen, for every standard symptom and every custom icon "symptomNN-";
// - moods/<name>.png and moods/<name>pressed.png: a mood's button, for every standard mood and
//   every custom icon "moodNN";
// - symptomNN.png and symptomNNpressed.png: the custom-symptom editor's icons;
// - water.png: the water screen's cup.
// Every picture is drawn here from simple shapes; nothing is read from anywhere.

#include <cairo.h>

#include "ArtworkSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

// Soft colours around the wheel, as the calendar's badges take them.
RGB hue(double t) {
    const double a = t * 2 * kPi;
    return {0.55 + 0.3 * std::cos(a), 0.5 + 0.3 * std::cos(a - 2.1), 0.55 + 0.3 * std::cos(a + 2.1)};
}

// A drop standing on its round end: the sign of intensity.
void drop(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - r * 1.9);
    cairo_curve_to(cr, cx + r * 0.2, cy - r * 1.2, cx + r, cy - r * 0.6, cx + r, cy);
    cairo_arc(cr, cx, cy, r, 0, kPi);
    cairo_curve_to(cr, cx - r, cy - r * 0.6, cx - r * 0.2, cy - r * 1.2, cx, cy - r * 1.9);
    cairo_close_path(cr);
}

// Three segments side by side; segment `chosen` (1 to 3, 0 none) filled in the colour, the
// others white with a coloured rim; segment k holds k drops.
void drawLevels(cairo_t* cr, double w, double h, const RGB& colour, int chosen) {
    const double gap = 4, segW = (w - 2 * gap) / 3, segH = h - 8, y = 4;
    for (int k = 1; k <= 3; ++k) {
        const double x = (k - 1) * (segW + gap);
        roundedRect(cr, x + 1, y, segW - 2, segH, 8);
        setColor(cr, k == chosen ? colour : RGB{1, 1, 1});
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.2);
        setColor(cr, colour.darker(k == chosen ? 0.15 : 0));
        cairo_stroke(cr);
        const double r = 4.2, pitch = 12, cx0 = x + segW / 2 - (k - 1) * pitch / 2;
        for (int d = 0; d < k; ++d) {
            drop(cr, cx0 + d * pitch, y + segH / 2 + 4, r);
            setColor(cr, k == chosen ? RGB{1, 1, 1} : colour);
            cairo_fill(cr);
        }
    }
}

// A face whose mouth bends by `mood` (-1 sad to 1 happy) on a rounded button.
void drawMood(cairo_t* cr, double w, double h, const RGB& colour, double mood, bool pressed) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 10);
    setColor(cr, pressed ? colour : colour.lighter(0.82));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    setColor(cr, colour.darker(0.2));
    cairo_stroke(cr);
    const double cx = w / 2, cy = h / 2, r = h / 2 - 5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    setColor(cr, pressed ? RGB{1, 1, 1} : RGB{1, 0.93, 0.62});
    cairo_fill_preserve(cr);
    setColor(cr, colour.darker(0.35));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (int side : {-1, 1}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + side * r * 0.38, cy - r * 0.25, r * 0.12, 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double my = cy + r * 0.35 - mood * r * 0.12;
    cairo_move_to(cr, cx - r * 0.45, my);
    cairo_curve_to(cr, cx - r * 0.2, my + mood * r * 0.35, cx + r * 0.2, my + mood * r * 0.35, cx + r * 0.45, my);
    cairo_stroke(cr);
}

// The editor's icon: a rounded tile with a round badge; pressed, filled in the colour.
void drawIcon(cairo_t* cr, double w, double h, const RGB& colour, bool pressed) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 7);
    setColor(cr, pressed ? colour : RGB{1, 1, 1});
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, pressed ? 2 : 1);
    setColor(cr, colour.darker(pressed ? 0.3 : 0));
    cairo_stroke(cr);
    drop(cr, w / 2, h / 2 + 4, 6);
    setColor(cr, pressed ? RGB{1, 1, 1} : colour);
    cairo_fill(cr);
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        auto levels = [&](const std::string& name, const RGB& colour) {
            for (int chosen = 0; chosen <= 3; ++chosen)
                writeBoth(images / "symptoms", name + std::to_string(chosen), 200, 40,
                          [&](cairo_t* cr, double w, double h) { drawLevels(cr, w, h, colour, chosen); });
        };
        auto mood = [&](const std::string& name, const RGB& colour, double bend) {
            writeBoth(images / "moods", name, 90, 37, [&](cairo_t* cr, double w, double h) { drawMood(cr, w, h, colour, bend, false); });
            writeBoth(images / "moods", name + "pressed", 90, 37,
                      [&](cairo_t* cr, double w, double h) { drawMood(cr, w, h, colour, bend, true); });
        };

        // The standard entries' picture names, as the seed list names them, with the same colours as
        // their calendar badges.
        const char* symptoms[] = {"flow", "cramps", "headache", "backache", "bloating", "breasts",
                                  "acne", "nausea", "fatigue", "cravings", "sleep", "dizziness"};
        const int symptomCount = sizeof symptoms / sizeof *symptoms;
        for (int i = 0; i < symptomCount; ++i) levels(symptoms[i], hue(static_cast<double>(i) / symptomCount));

        struct StandardMood {
            const char* name;
            double bend;
        };
        const StandardMood moods[] = {{"Happy", 1},      {"Calm", 0.4},    {"Energetic", 0.8}, {"Loving", 0.9},
                                      {"Sad", -1},       {"Anxious", -0.5}, {"Irritable", -0.7}, {"Stressed", -0.6},
                                      {"Tired", -0.2},   {"Moody", 0}};
        const int moodCount = sizeof moods / sizeof *moods;
        for (int i = 0; i < moodCount; ++i) mood(moods[i].name, hue(0.5 + static_cast<double>(i) / moodCount), moods[i].bend);

        char name[32];
        for (int n = 1; n <= 29; ++n) {
            const RGB colour = hue(static_cast<double>(n) / 29);
            std::snprintf(name, sizeof name, "symptom%02d-", n);
            levels(name, colour);
            std::snprintf(name, sizeof name, "symptom%02d", n);
            writeBoth(images, name, 87, 32, [&](cairo_t* cr, double w, double h) { drawIcon(cr, w, h, colour, false); });
            writeBoth(images, std::string(name) + "pressed", 87, 32,
                      [&](cairo_t* cr, double w, double h) { drawIcon(cr, w, h, colour, true); });
        }
        for (int n = 1; n <= 14; ++n) {
            std::snprintf(name, sizeof name, "mood%02d", n);
            mood(name, hue(0.25 + static_cast<double>(n) / 14), std::cos(n * 0.9));
        }
        // The chart arrows: a dark chevron pointing left or right with a white rim, so that it reads
        // on light and on coloured bars alike.
        auto arrow = [&](const std::string& name, bool left) {
            writeBoth(images, name, 20, 20, [left](cairo_t* cr, double w, double h) {
                const double tip = left ? w * 0.3 : w * 0.7, tail = left ? w * 0.65 : w * 0.35;
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                for (int pass = 0; pass < 2; ++pass) {
                    cairo_move_to(cr, tail, h * 0.2);
                    cairo_line_to(cr, tip, h * 0.5);
                    cairo_line_to(cr, tail, h * 0.8);
                    if (pass == 0) cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
                    else cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                    cairo_set_line_width(cr, pass == 0 ? 4.5 : 2.5);
                    cairo_stroke(cr);
                }
            });
        };
        arrow("back", true);
        arrow("forward", false);
        // The water screen's cup: a tumbler two-thirds full, on a clear ground so that the button's
        // own colour (full or empty) shows around it.
        writeBoth(images, "water", 90, 37, [](cairo_t* cr, double w, double h) {
            const double cx = w / 2, top = h * 0.14, bottom = h * 0.88, topHalf = h * 0.3, bottomHalf = h * 0.21;
            auto glass = [&](double y0) {
                const double t = (y0 - top) / (bottom - top), half = topHalf + (bottomHalf - topHalf) * t;
                cairo_new_path(cr);
                cairo_move_to(cr, cx - half, y0);
                cairo_line_to(cr, cx + half, y0);
                cairo_line_to(cr, cx + bottomHalf, bottom);
                cairo_line_to(cr, cx - bottomHalf, bottom);
                cairo_close_path(cr);
            };
            const RGB water{0.33, 0.62, 0.9};
            glass(top + (bottom - top) * 0.35);
            setColor(cr, water, 0.85);
            cairo_fill(cr);
            // A light wave line on the surface.
            const double surface = top + (bottom - top) * 0.35;
            cairo_move_to(cr, cx - topHalf * 0.8, surface + 1.5);
            cairo_curve_to(cr, cx - topHalf * 0.3, surface - 0.5, cx + topHalf * 0.2, surface + 3, cx + topHalf * 0.8, surface + 1.5);
            setColor(cr, water.lighter(0.6));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            glass(top);
            setColor(cr, water.darker(0.35));
            cairo_set_line_width(cr, 1.5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        });
    }, {"symptoms", "moods"});
}
