// Draws the calendar's mark pictures at build time.
//
//   menolia_calendar_art <resource folder>
//
// writes <resource folder>/images/<picture>.png and "@2x" variants: the ovulation marks, the
// heart, the spotting drop, the pill and one small icon for every standard and custom symptom and
// mood picture name with its larger summary button, and the summary buttons' backgrounds. Every picture is drawn here from simple shapes; nothing is read from anywhere.

#include <cairo.h>

#include "ArtworkSupport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

// A flower of five round petals around a centre.
void flower(cairo_t* cr, double cx, double cy, double r, const RGB& petal, const RGB& heart) {
    for (int i = 0; i < 5; ++i) {
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5, r * 0.42, 0, 2 * kPi);
    }
    setColor(cr, petal);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.3, 0, 2 * kPi);
    setColor(cr, heart);
    cairo_fill(cr);
}

// The estimated ovulation: a soft orange flower.
void drawEstimatedOvulation(cairo_t* cr, double w, double h) {
    flower(cr, w / 2, h / 2, w / 2, {0.98, 0.62, 0.3}, {1.0, 0.9, 0.45});
}

// A fertile day under the partner's calendar: a green flower in the fertile mark's colour.
void drawFertileFlower(cairo_t* cr, double w, double h) {
    flower(cr, w / 2, h / 2, w / 2, {132 / 255.0, 170 / 255.0, 65 / 255.0}, {1.0, 0.95, 0.6});
}

// A recorded ovulation: a purple flower with a white ring, so it reads as one the user marked.
void drawRecordedOvulation(cairo_t* cr, double w, double h) {
    flower(cr, w / 2, h / 2, w / 2, {0.6, 0.38, 0.78}, {1.0, 1.0, 1.0});
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h / 2, w * 0.09, 0, 2 * kPi);
    setColor(cr, {0.6, 0.38, 0.78});
    cairo_fill(cr);
}

// The ovulation computed in TTC mode: a blue egg with a light shine.
void drawTTCOvulation(cairo_t* cr, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, w * 0.38, h * 0.46);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    setColor(cr, {0.25, 0.6, 0.85});
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w * 0.4, h * 0.36, w * 0.1, 0, 2 * kPi);
    setColor(cr, {1, 1, 1}, 0.8);
    cairo_fill(cr);
}

void drawHeart(cairo_t* cr, double w, double h) {
    const double cx = w / 2;
    cairo_move_to(cr, cx, h * 0.95);
    cairo_curve_to(cr, w * 0.05, h * 0.6, -w * 0.05, h * 0.1, cx - w * 0.22, h * 0.1);
    cairo_curve_to(cr, cx - w * 0.08, h * 0.1, cx, h * 0.22, cx, h * 0.3);
    cairo_curve_to(cr, cx, h * 0.22, cx + w * 0.08, h * 0.1, cx + w * 0.22, h * 0.1);
    cairo_curve_to(cr, w * 1.05, h * 0.1, w * 0.95, h * 0.6, cx, h * 0.95);
    cairo_close_path(cr);
    setColor(cr, {0.9, 0.18, 0.32});
    cairo_fill(cr);
}

// A drop, pointed at the top.
void drawSpotting(cairo_t* cr, double w, double h) {
    const double cx = w / 2, r = w * 0.42, cy = h - r - 0.5;
    cairo_move_to(cr, cx, 0.5);
    cairo_curve_to(cr, cx + r * 0.3, h * 0.3, cx + r, cy - r * 0.4, cx + r, cy);
    cairo_arc(cr, cx, cy, r, 0, kPi);
    cairo_curve_to(cr, cx - r, cy - r * 0.4, cx - r * 0.3, h * 0.3, cx, 0.5);
    cairo_close_path(cr);
    setColor(cr, {0.86, 0.2, 0.3});
    cairo_fill(cr);
}

// A capsule, half white, half coloured.
void drawPill(cairo_t* cr, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, -kPi / 4);
    const double len = w * 0.5, r = h * 0.24;
    cairo_new_sub_path(cr);
    cairo_arc(cr, -len / 2, 0, r, kPi / 2, 3 * kPi / 2);
    cairo_line_to(cr, 0, -r);
    cairo_line_to(cr, 0, r);
    cairo_close_path(cr);
    setColor(cr, {0.35, 0.55, 0.9});
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, len / 2, 0, r, -kPi / 2, kPi / 2);
    cairo_line_to(cr, 0, r);
    cairo_line_to(cr, 0, -r);
    cairo_close_path(cr);
    setColor(cr, {0.95, 0.95, 0.97});
    cairo_fill_preserve(cr);
    setColor(cr, {0.55, 0.6, 0.7});
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A small round badge with a letter or number, the calendar's sign of a chosen symptom or mood.
void drawBadge(cairo_t* cr, double w, double h, const RGB& colour, const std::string& sign) {
    const double r = std::min(w, h) / 2 - 0.3;
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
    setColor(cr, colour);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, sign.size() > 1 ? r * 1.05 : r * 1.35);
    cairo_text_extents_t e;
    cairo_text_extents(cr, sign.c_str(), &e);
    cairo_move_to(cr, w / 2 - e.width / 2 - e.x_bearing, h / 2 - e.height / 2 - e.y_bearing);
    setColor(cr, {1, 1, 1});
    cairo_show_text(cr, sign.c_str());
}

RGB hue(double t) {
    // Soft colours around the wheel.
    const double a = t * 2 * kPi;
    return {0.55 + 0.3 * std::cos(a), 0.5 + 0.3 * std::cos(a - 2.1), 0.55 + 0.3 * std::cos(a + 2.1)};
}

// The summary's icon button backgrounds: a soft rounded key, and the same pressed in green.
void drawKey(cairo_t* cr, double w, double h, const RGB& fill, const RGB& edge) {
    const double r = 6, x = 0.75, y = 0.75, kw = w - 1.5, kh = h - 1.5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + kw - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + kw - r, y + kh - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + kh - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A catalogue entry's small calendar icon and the larger one of its summary button.
void writeIconAndButton(const fs::path& images, const std::string& name, const RGB& colour, const std::string& sign) {
    writeBoth(images, name + "_icon", 13, 12, [&](cairo_t* cr, double w, double h) { drawBadge(cr, w, h, colour, sign); });
    writeBoth(images, name + "_button", 22, 22, [&](cairo_t* cr, double w, double h) { drawBadge(cr, w, h, colour, sign); });
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "page1_icon", 15, 15, drawEstimatedOvulation);
        writeBoth(images, "calendaricon", 24, 24, drawFertileFlower);
        writeBoth(images, "manovulation", 15, 15, drawRecordedOvulation);
        writeBoth(images, "ttcovulation", 15, 15, drawTTCOvulation);
        writeBoth(images, "heart", 12, 12, drawHeart);
        writeBoth(images, "spotting", 10, 14, drawSpotting);
        writeBoth(images, "pill_icon", 13, 12, drawPill);
        writeBoth(images, "pill_button", 22, 20, drawPill);
        writeBoth(images, "button", 39, 32, [](cairo_t* cr, double w, double h) { drawKey(cr, w, h, {0.98, 0.98, 0.98}, {0.8, 0.8, 0.82}); });
        writeBoth(images, "buttonpressed", 39, 32,
                  [](cairo_t* cr, double w, double h) { drawKey(cr, w, h, {0.82, 0.9, 0.7}, {0.48, 0.62, 0.21}); });

        // The standard entries' picture names, as the seed list names them.
        const char* symptoms[] = {"flow", "cramps", "headache", "backache", "bloating", "breasts",
                                  "acne", "nausea", "fatigue", "cravings", "sleep", "dizziness"};
        const char* moods[] = {"Happy", "Calm", "Energetic", "Loving", "Sad", "Anxious", "Irritable", "Stressed", "Tired", "Moody"};
        const int symptomCount = sizeof symptoms / sizeof *symptoms, moodCount = sizeof moods / sizeof *moods;
        for (int i = 0; i < symptomCount; ++i) {
            const std::string name = symptoms[i];
            const std::string sign(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
            const RGB colour = hue(static_cast<double>(i) / symptomCount);
            writeIconAndButton(images, name, colour, sign);
        }
        for (int i = 0; i < moodCount; ++i) {
            const std::string name = moods[i];
            const std::string sign(1, name[0]);
            const RGB colour = hue(0.5 + static_cast<double>(i) / moodCount);
            writeIconAndButton(images, name, colour, sign);
        }
        // Custom entries carry the number of the icon chosen for them.
        char name[32];
        for (int n = 1; n <= 29; ++n) {
            std::snprintf(name, sizeof name, "symptom%02d-", n);
            const std::string sign = std::to_string(n);
            const RGB colour = hue(static_cast<double>(n) / 29);
            writeIconAndButton(images, name, colour, sign);
        }
        for (int n = 1; n <= 14; ++n) {
            std::snprintf(name, sizeof name, "mood%02d", n);
            const std::string sign = std::to_string(n);
            const RGB colour = hue(0.25 + static_cast<double>(n) / 14);
            writeIconAndButton(images, name, colour, sign);
        }
    });
}
