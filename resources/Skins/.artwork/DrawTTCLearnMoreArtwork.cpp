// Draws the pictures of the TTC "Learn More" page at build time.
//
//   menolia_ttc_learn_art <resource folder>
//
// writes <resource folder>/images/ttc_learn_overview.png, ttc_learn_tips.png and
// ttc_learn_chart.png with their "@2x" variants.
#include "ArtworkSupport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

const RGB kRose{0.91, 0.42, 0.55};
const RGB kTeal{0.20, 0.62, 0.66};
const RGB kSand{0.98, 0.94, 0.90};
const RGB kInk{0.30, 0.30, 0.36};

// The line is 2 wide and centred on a path 1 inside the edge, so it covers 0 to 2 and is not cut
// off. The fill keeps the path because the border is stroked along it.
void card(cairo_t* cr, double w, double h) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 14);
    setColor(cr, kSand);
    cairo_fill_preserve(cr);
    setColor(cr, kRose.lighter(0.5));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// A cycle ring: the days as dots, the fertile ones in rose, the ovulation day larger.
void drawOverview(cairo_t* cr, double w, double h) {
    card(cr, w, h);
    // At the height of 180 used below, the radius is 61.2. The largest dot adds 9, which still
    // leaves room inside the card.
    const double cx = w / 2, cy = h / 2, r = h * 0.34;
    for (int day = 0; day < 28; ++day) {
        // Day 0 sits at the top, and since y grows downwards the days run clockwise, about 12.9
        // degrees apart: day 7 is at the right, day 14 at the bottom.
        const double a = -kPi / 2 + day * 2 * kPi / 28;
        // Days count from 0 here, so 9 to 15 are the tenth to the sixteenth day, and 13, the
        // larger dot, is the fourteenth.
        const bool fertile = day >= 9 && day <= 15;
        const double dot = day == 13 ? 9 : (fertile ? 6 : 4);
        // The fertile test comes first; of the other days, 0 to 4 are dark rose and the rest light
        // teal.
        setColor(cr, fertile ? kRose : (day < 5 ? kRose.darker(0.25) : kTeal.lighter(0.35)));
        cairo_arc(cr, cx + r * std::cos(a), cy + r * std::sin(a), dot, 0, 2 * kPi);
        cairo_fill(cr);
    }
    setColor(cr, kRose);
    cairo_arc(cr, cx, cy, r * 0.42, 0, 2 * kPi);
    cairo_fill(cr);
    // A heart in the middle.
    const double s = r * 0.22;
    setColor(cr, {1, 1, 1});
    // Two mirrored curves: from the tip below the centre up the left side to the notch, then down
    // the right side back to the tip.
    cairo_move_to(cr, cx, cy + s);
    cairo_curve_to(cr, cx - 2 * s, cy - 0.2 * s, cx - s, cy - 1.5 * s, cx, cy - 0.5 * s);
    cairo_curve_to(cr, cx + s, cy - 1.5 * s, cx + 2 * s, cy - 0.2 * s, cx, cy + s);
    cairo_fill(cr);
}

// A speech bubble with lines of text and a light bulb.
void drawTips(cairo_t* cr, double w, double h) {
    card(cr, w, h);
    const double bx = w * 0.28, by = h * 0.2, bw = w * 0.62, bh = h * 0.5;
    roundedRect(cr, bx, by, bw, bh, 12);
    // The tail joins the bubble's path as an open part, so one fill and one stroke serve both.
    // Filling closes it by itself, while the stroke draws only its two slanted sides.
    cairo_move_to(cr, bx + 24, by + bh);
    cairo_line_to(cr, bx + 10, by + bh + 20);
    cairo_line_to(cr, bx + 44, by + bh);
    setColor(cr, {1, 1, 1});
    cairo_fill_preserve(cr);
    setColor(cr, kTeal);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    setColor(cr, kInk.lighter(0.45));
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int line = 0; line < 3; ++line) {
        // The lines sit at 30, 50 and 70 percent of the bubble's height. The last is shorter by 30
        // percent of its width, like the end of a paragraph.
        const double ly = by + bh * (0.3 + 0.2 * line);
        cairo_move_to(cr, bx + 18, ly);
        cairo_line_to(cr, bx + bw - 18 - (line == 2 ? bw * 0.3 : 0), ly);
        cairo_stroke(cr);
    }
    const double lx = w * 0.15, ly = h * 0.42, lr = h * 0.13;
    setColor(cr, {1.0, 0.80, 0.30});
    cairo_arc(cr, lx, ly, lr, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, kInk);
    // The base starts at 0.9 of the radius below the centre, so it overlaps the bulb and no gap
    // shows between them.
    cairo_rectangle(cr, lx - lr * 0.45, ly + lr * 0.9, lr * 0.9, lr * 0.6);
    cairo_fill(cr);
}

// A temperature curve over a grid, low before ovulation and higher after it.
void drawChart(cairo_t* cr, double w, double h) {
    card(cr, w, h);
    // y0 is the top of the plot and y1 the bottom, so heights are taken off y1.
    const double x0 = w * 0.1, x1 = w * 0.9, y0 = h * 0.18, y1 = h * 0.82;
    setColor(cr, kInk.lighter(0.75));
    cairo_set_line_width(cr, 1);
    for (int i = 0; i <= 4; ++i) {
        const double y = y0 + (y1 - y0) * i / 4;
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x1, y);
    }
    cairo_stroke(cr);
    // Heights as fractions of the plot, measured from the bottom. Index 8 is the lowest at 0.15,
    // and the rise to 0.62 follows it.
    const double temps[] = {0.30, 0.25, 0.35, 0.28, 0.22, 0.30, 0.20, 0.26, 0.15, 0.62, 0.70, 0.66, 0.74, 0.71, 0.78};
    const int n = static_cast<int>(sizeof temps / sizeof temps[0]);
    // Spreads the readings evenly from x0 to x1. At 260 by 160 the first one, 0.30, lands at x =
    // 26 and y = 131.2 - 102.4 * 0.30, about 100.5; the fifteenth lands at x = 234.
    auto at = [&](int i) { return std::pair{x0 + (x1 - x0) * i / (n - 1), y1 - (y1 - y0) * temps[i]}; };
    // The cover line between the two phases.
    setColor(cr, kRose, 0.6);
    cairo_set_line_width(cr, 2);
    // 0.45 lies above the highest early reading, 0.35, and below the lowest later one, 0.62, so
    // the line parts them cleanly.
    const double cover = y1 - (y1 - y0) * 0.45;
    cairo_move_to(cr, x0, cover);
    cairo_line_to(cr, x1, cover);
    cairo_stroke(cr);
    setColor(cr, kTeal);
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < n; ++i) {
        auto [x, y] = at(i);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    // Drawn after the curve so that the dots cover it; the last low reading gets the larger rose
    // dot.
    for (int i = 0; i < n; ++i) {
        auto [x, y] = at(i);
        setColor(cr, i == 8 ? kRose : kTeal);
        cairo_arc(cr, x, y, i == 8 ? 7 : 4.5, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The drawings place their parts by the width and height given here, but corner radii, line
    // widths and dot sizes are fixed numbers, so a much smaller picture would look crowded.
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "ttc_learn_overview", 260, 180, drawOverview);
        writeBoth(images, "ttc_learn_tips", 260, 150, drawTips);
        writeBoth(images, "ttc_learn_chart", 260, 160, drawChart);
    });
}
