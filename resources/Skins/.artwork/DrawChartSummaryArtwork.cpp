// Draws the charts summary's row icons at build time.
//
//   menolia_chart_summary_art <resource folder>
//
// writes <resource folder>/images/chart_summary_icon0.png ... chart_summary_icon5.png and their
// "@2x" variants: steps (two footprints), temperature (a thermometer), weight (a bathroom
// scale), symptoms (a pulse line in a circle), moods (a smiling face) and the menstrual cycle (a
// ring of arrows around a drop), each on a round coloured badge.

#include <cairo.h>

#include "ArtworkSupport.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

constexpr double kSize = 29;
const RGB kWhite{1, 1, 1};

// The round badge every icon stands on.
void badge(cairo_t* cr, const RGB& colour) {
    cairo_arc(cr, kSize / 2, kSize / 2, kSize / 2 - 0.5, 0, 2 * kPi);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, kSize);
    const RGB top = colour.lighter(0.18), bottom = colour.darker(0.08);
    cairo_pattern_add_color_stop_rgb(shade, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

// A sole with four toes, its heel at the bottom; `side` -1 left foot, 1 right foot.
void footprint(cairo_t* cr, double x, double y, double side) {
    ellipse(cr, x, y + 4.2, 2.6, 4.4, side * 0.12);
    cairo_fill(cr);
    for (int toe = 0; toe < 4; ++toe) {
        const double tx = x + side * (-1.9 + toe * 1.25) - side * 0.2, ty = y - 1.6 - (toe == 1 || toe == 2 ? 0.5 : 0) + toe * 0.15;
        ellipse(cr, tx, ty, toe == 0 ? 0.95 : 0.75, toe == 0 ? 1.1 : 0.85, 0);
        cairo_fill(cr);
    }
}

void drawSteps(cairo_t* cr, double, double) {
    badge(cr, {0.18, 0.68, 0.62});
    setColor(cr, kWhite);
    footprint(cr, 11.2, 12.5, -1);
    footprint(cr, 17.8, 9.5, 1);
}

void drawTemperature(cairo_t* cr, double, double) {
    badge(cr, {0.93, 0.42, 0.30});
    setColor(cr, kWhite);
    // The tube and the bulb.
    cairo_set_line_width(cr, 4.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 14.5, 7.5);
    cairo_line_to(cr, 14.5, 17);
    cairo_stroke(cr);
    cairo_arc(cr, 14.5, 20, 3.6, 0, 2 * kPi);
    cairo_fill(cr);
    // The mercury.
    setColor(cr, {0.86, 0.20, 0.18});
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 14.5, 11);
    cairo_line_to(cr, 14.5, 19);
    cairo_stroke(cr);
    cairo_arc(cr, 14.5, 20, 2.1, 0, 2 * kPi);
    cairo_fill(cr);
    // Scale marks.
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 1);
    for (double y : {9.0, 12.0, 15.0}) {
        cairo_move_to(cr, 18, y);
        cairo_line_to(cr, 20.5, y);
    }
    cairo_stroke(cr);
}

void drawWeight(cairo_t* cr, double, double) {
    const RGB colour{0.30, 0.52, 0.86};
    badge(cr, colour);
    setColor(cr, kWhite);
    roundedRect(cr, 7, 7.5, 15, 14, 3.2);
    cairo_fill(cr);
    // The dial window and its needle.
    setColor(cr, colour);
    cairo_arc(cr, 14.5, 14.2, 4.4, kPi, 2 * kPi);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 1.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 14.5, 14.2);
    cairo_line_to(cr, 16.6, 11.1);
    cairo_stroke(cr);
    // The feet pads.
    setColor(cr, colour.lighter(0.55));
    roundedRect(cr, 9, 16.6, 4.2, 2.8, 1);
    roundedRect(cr, 15.8, 16.6, 4.2, 2.8, 1);
    cairo_fill(cr);
}

void drawSymptoms(cairo_t* cr, double, double) {
    badge(cr, {0.60, 0.40, 0.78});
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 1.9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 5.5, 15);
    cairo_line_to(cr, 10, 15);
    cairo_line_to(cr, 12, 10);
    cairo_line_to(cr, 15, 20.5);
    cairo_line_to(cr, 17.5, 12.5);
    cairo_line_to(cr, 19, 15);
    cairo_line_to(cr, 23.5, 15);
    cairo_stroke(cr);
}

void drawMoods(cairo_t* cr, double, double) {
    badge(cr, {0.96, 0.66, 0.20});
    setColor(cr, kWhite);
    cairo_arc(cr, 14.5, 14.5, 8.6, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, {0.78, 0.46, 0.08});
    ellipse(cr, 11.6, 12.2, 1.1, 1.5, 0);
    cairo_fill(cr);
    ellipse(cr, 17.4, 12.2, 1.1, 1.5, 0);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 14.5, 14.8, 4.6, 0.2 * kPi, 0.8 * kPi);
    cairo_stroke(cr);
}

void drawCycle(cairo_t* cr, double, double) {
    const RGB colour{0.89, 0.33, 0.52};
    badge(cr, colour);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two arcs of the ring, each ending in an arrow head.
    for (int half = 0; half < 2; ++half) {
        const double from = -kPi / 2 + half * kPi + 0.35, to = from + kPi - 0.7;
        cairo_arc(cr, 14.5, 14.5, 9, from, to);
        cairo_stroke(cr);
        const double hx = 14.5 + 9 * std::cos(to), hy = 14.5 + 9 * std::sin(to);
        const double tangent = to + kPi / 2;
        cairo_move_to(cr, hx + 2.6 * std::cos(tangent), hy + 2.6 * std::sin(tangent));
        cairo_line_to(cr, hx + 2.4 * std::cos(tangent - 2.3), hy + 2.4 * std::sin(tangent - 2.3));
        cairo_line_to(cr, hx + 2.4 * std::cos(tangent + 2.3), hy + 2.4 * std::sin(tangent + 2.3));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // The drop in the middle.
    cairo_move_to(cr, 14.5, 9.2);
    cairo_curve_to(cr, 16.6, 12.2, 18.2, 14.2, 18.2, 16.2);
    cairo_arc(cr, 14.5, 16.2, 3.7, 0, kPi);
    cairo_curve_to(cr, 10.8, 14.2, 12.4, 12.2, 14.5, 9.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        const Draw icons[] = {drawSteps, drawTemperature, drawWeight, drawSymptoms, drawMoods, drawCycle};
        for (int i = 0; i < 6; ++i) writeBoth(images, "chart_summary_icon" + std::to_string(i), kSize, kSize, icons[i]);
    });
}
