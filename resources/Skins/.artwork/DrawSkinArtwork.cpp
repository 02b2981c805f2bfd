// Draws the skins' pictures and the shared frame and arrow pictures at build time.
//
//   menolia_skin_art <resource folder>
//
// writes <resource folder>/Skins/<skin>/<picture>.png (with "@2x" variants) for every skin below,
// and <resource folder>/images/ for the pictures the shared views use, with the launch picture
// "Default-568h@2x.png". Every picture is drawn here from simple shapes; nothing is read from
// anywhere.

#include <cairo.h>

#include "ArtworkSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

// Picks the shape in scatterMotif and drawIcon. Neither switch has a default, so a new motif needs
// a case in both or no motif appears there.
enum class Motif { Leaves, Bubbles, Petals };

struct Skin {
    // Used as the folder under Skins and as the stem of the preview and icon file names, so
    // renaming a skin moves its pictures.
    const char* name;
    RGB primary; // the navigation-bar colour
    RGB accent;  // the period button
    RGB paper;   // the page
    Motif motif;
    // Start of the random sequence in scatterMotif; a different value gives the skin another
    // arrangement.
    unsigned seed;
};

const Skin kSkins[] = {
    {"Nature Girl", {0.29, 0.5, 0.0039}, {0.86, 0.36, 0.42}, {0.95, 0.97, 0.9}, Motif::Leaves, 7},
    {"Menolia Original", {0.2, 0.6863, 0.8941}, {0.93, 0.35, 0.55}, {0.93, 0.97, 1.0}, Motif::Bubbles, 11},
    {"Lavender Bloom", {0.52, 0.4, 0.7}, {0.85, 0.33, 0.6}, {0.97, 0.95, 1.0}, Motif::Petals, 23},
};

// A small repeatable random sequence, so that every build draws the same pictures.
struct Random {
    // Unsigned arithmetic wraps by definition, which the generator relies on. next() drops the
    // lowest 8 bits, whose pattern repeats soonest, and scales the 16 above them to 0 to 1, both
    // ends included. The result depends on the order of calls.
    unsigned state;
    double next() {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65535.0;
    }
};



// Only sets the source; the caller fills or paints afterwards. Rows above y0 and below y1 keep the
// end colours, cairo's default for gradients. a0 and a1 are the alphas at y0 and y1, so one colour
// given twice makes a fade.
void verticalGradient(cairo_t* cr, double y0, double y1, const RGB& top, const RGB& bottom, double a0 = 1,
                      double a1 = 1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, a0);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, a1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Centres the ink of `s` on cx and puts its baseline at the given y. cairo_show_text moves the
// current point past the last letter, so a path started next should begin with a move or a new
// sub-path.
void text(cairo_t* cr, const std::string& s, double cx, double baseline, double size, bool bold, bool serif,
          const RGB& color, double alpha = 1) {
    cairo_select_font_face(cr, serif ? "DejaVu Serif" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // With an ink width of 100, a bearing of 2 and cx at 90 the pen starts at 38 and the ink runs
    // from 40 to 140.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, baseline);
    setColor(cr, color, alpha);
    cairo_show_text(cr, s.c_str());
}

// ---- Motifs -------------------------------------------------------------------------------------

void leaf(cairo_t* cr, double x, double y, double size, double angle) {
    // Adds a closed path and does not fill it. At angle 0 the leaf stands upright, its tips `size`
    // above and below (x, y); the transform is undone at once, but the points already added stay
    // turned.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, -size);
    cairo_curve_to(cr, size * 0.7, -size * 0.4, size * 0.6, size * 0.5, 0, size);
    cairo_curve_to(cr, -size * 0.6, size * 0.5, -size * 0.7, -size * 0.4, 0, -size);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// An ellipse path for the caller to fill, `size` long each way and 0.55 of that across. The scale
// is dropped again before any stroke could take a squashed line width from it.
void petal(cairo_t* cr, double x, double y, double size, double angle) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_scale(cr, 1, 0.55);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, size, 0, 2 * kPi);
    cairo_restore(cr);
}

// Unlike leaf and petal, paints itself and leaves `heart` as the source. The petal centres lie
// 0.55 r out and the petals are 0.45 r in radius, so the flower reaches exactly r.
void flower(cairo_t* cr, double cx, double cy, double r, const RGB& petals, const RGB& heart) {
    for (int i = 0; i < 5; ++i) {
        double a = i * 2 * kPi / 5 - kPi / 2;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.55, r * 0.45, 0, 2 * kPi);
    }
    setColor(cr, petals);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.3, 0, 2 * kPi);
    setColor(cr, heart);
    cairo_fill(cr);
}

// Scatters the skin's motif over a rectangle, faint enough to lie behind text.
void scatterMotif(cairo_t* cr, const Skin& skin, double w, double h, int count, double minSize, double maxSize,
                  double alpha) {
    // Restarts the sequence on every call, so the same skin, size and count give the same picture,
    // whatever was drawn before.
    Random rnd{skin.seed};
    for (int i = 0; i < count; ++i) {
        // Six numbers are taken per shape in a fixed order: x, y, size, angle and two for the
        // colour. Bubbles have no use for the angle but still take it, so the motif does not alter
        // where shapes fall. Taking one more or fewer would move the shapes after it.
        double x = rnd.next() * w, y = rnd.next() * h;
        double size = minSize + rnd.next() * (maxSize - minSize);
        double angle = rnd.next() * 2 * kPi;
        RGB c = skin.primary.mix(skin.accent, rnd.next() * 0.35).lighter(0.25 + rnd.next() * 0.3);
        switch (skin.motif) {
        case Motif::Leaves:
            leaf(cr, x, y, size, angle);
            setColor(cr, c, alpha);
            cairo_fill(cr);
            break;
        case Motif::Bubbles:
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, size, 0, 2 * kPi);
            // The face is fainter than the rim: for the background's alpha of 0.18 they come to
            // about 0.13 and 0.29. An alpha above 0.625 would push the rim past 1.
            setColor(cr, c, alpha * 0.7);
            cairo_fill_preserve(cr);
            setColor(cr, c, alpha * 1.6);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            break;
        case Motif::Petals:
            petal(cr, x, y, size, angle);
            setColor(cr, c, alpha);
            cairo_fill(cr);
            break;
        }
    }
}

// ---- Home screen --------------------------------------------------------------------------------

void drawNavbar(cairo_t* cr, const Skin& s, double w, double h) {
    verticalGradient(cr, 0, h, s.primary.lighter(0.12), s.primary.darker(0.06));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, s.primary.darker(0.3), 0.6);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    cairo_fill(cr);
}

void drawTitle(cairo_t* cr, const Skin& s, double w, double h) {
    // The dark copy goes first, one point right and down, so the white one leaves only its edge
    // showing as a shadow.
    text(cr, "Menolia", w / 2 + 1, h * 0.78 + 1, h * 0.78, true, true, s.primary.darker(0.5), 0.35);
    text(cr, "Menolia", w / 2, h * 0.78, h * 0.78, true, true, {1, 1, 1});
}

void drawBottombar(cairo_t* cr, const Skin& s, double w, double h) {
    verticalGradient(cr, 0, h, s.primary.darker(0.05), s.primary.darker(0.25));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1}, 0.25);
    cairo_rectangle(cr, 0, 0, w, 1);
    cairo_fill(cr);
}

void drawBackground(cairo_t* cr, const Skin& s, double w, double h) {
    verticalGradient(cr, 0, h, s.paper, s.paper.mix(s.primary, 0.18));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    scatterMotif(cr, s, w, h, 46, 7, 22, 0.18);
}

// The countdown plate behind the day text: the home screen shows it 64 points high, or 90 with
// the partner's subtitle, so it holds nothing that a taller stretch would spoil.
void drawCountdown(cairo_t* cr, const Skin& s, double w, double h) {
    // The layers are painted from the back: shadow, face, gloss, inner line, dots. At h = 64 the
    // face covers y 1 to 61 and the shadow 3 to 63, so two points of shadow show below it.
    const double r = 16;
    roundedRect(cr, 2, 3, w - 4, h - 4, r);
    setColor(cr, {0, 0, 0}, 0.14);
    cairo_fill(cr);
    roundedRect(cr, 2, 1, w - 4, h - 4, r);
    verticalGradient(cr, 1, h - 3, s.primary.lighter(0.28), s.primary.darker(0.08));
    cairo_fill_preserve(cr);
    setColor(cr, s.primary.darker(0.35), 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A soft gloss over the upper half.
    roundedRect(cr, 5, 4, w - 10, (h - 8) / 2, r - 3);
    // White throughout, only the alpha falls, from 0.28 at the top to 0.04 at the lower edge, so
    // the plate's own colour keeps showing.
    verticalGradient(cr, 4, 4 + (h - 8) / 2, {1, 1, 1}, {1, 1, 1}, 0.28, 0.04);
    cairo_fill(cr);
    roundedRect(cr, 6.5, 5.5, w - 13, h - 13, r - 4);
    setColor(cr, {1, 1, 1}, 0.55);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // A row of dots along each end like the days of a cycle, the first five in the accent.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 3; ++i) {
            // Counts inwards from each end: at w = 290 the dots sit at 11, 16.5 and 22 and at 279,
            // 273.5 and 268. The left ones are larger and in the lightened accent, the right ones
            // white.
            double x = side == 0 ? 11 + i * 5.5 : w - 11 - i * 5.5;
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, h / 2 - 1, side == 0 ? 1.9 : 1.4, 0, 2 * kPi);
            setColor(cr, side == 0 ? s.accent.lighter(0.25) : RGB{1, 1, 1}, side == 0 ? 1 : 0.6);
            cairo_fill(cr);
        }
}

// The plate behind the projected-date line: 26 points high, or 44 for two lines.
void drawDaysLeft(cairo_t* cr, const Skin& s, double w, double h) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 9);
    setColor(cr, {1, 1, 1}, 0.75);
    cairo_fill_preserve(cr);
    setColor(cr, s.primary, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// `top` turns the strip over: the line lies on the outer edge and the dots towards the page. At h
// = 8 that is the line at 0 to 2 with dots at y 5, or dots at y 3 with the line at 6 to 8.
void drawBorderStrip(cairo_t* cr, const Skin& s, double w, double h, bool top) {
    setColor(cr, s.primary.lighter(0.2), 0.9);
    cairo_rectangle(cr, 0, top ? 0 : h - 2, w, 2);
    cairo_fill(cr);
    for (double x = 6; x < w; x += 12) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, top ? h - 3 : 3, 1.5, 0, 2 * kPi);
        setColor(cr, s.primary.mix(s.accent, 0.3), 0.55);
        cairo_fill(cr);
    }
}

void drawPeriodStart(cairo_t* cr, const Skin& s, double w, double h, bool pressed) {
    RGB face = pressed ? s.accent.darker(0.2) : s.accent;
    roundedRect(cr, 2, 4, w - 4, h - 6, (h - 6) / 2);
    setColor(cr, {0, 0, 0}, 0.18);
    cairo_fill(cr);
    // A press darkens the face and lowers it by one point while the shadow stays, so less shadow
    // shows and the button seems to sink.
    roundedRect(cr, 2, pressed ? 3 : 2, w - 4, h - 6, (h - 6) / 2);
    verticalGradient(cr, 2, h - 4, face.lighter(0.25), face.darker(0.08));
    cairo_fill_preserve(cr);
    setColor(cr, face.darker(0.35), 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Sits at the left end; drawPreview centres its wording at 140 of the 250 points, right of the
    // middle, which leaves it room.
    flower(cr, 24, h / 2, 11, {1, 1, 1}, s.accent.darker(0.1));
}

// ---- Tab icons (white line drawings) ------------------------------------------------------------

void strokeWhite(cairo_t* cr, double width = 2) {
    // Strokes and so uses up the path built so far. Because cairo applies one width to the whole
    // path, icons with lines of several widths call this once for each.
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The coordinates are fixed for a 30-point square, as in the other tab icons. The unnamed width
// and height only keep the signature that writeBoth and drawPreview's table take, so a larger
// picture would not enlarge the icon.
void iconNote(cairo_t* cr, double, double) {
    roundedRect(cr, 6, 4, 16, 22, 2);
    strokeWhite(cr);
    for (double y : {10.0, 15.0, 20.0}) {
        cairo_move_to(cr, 10, y);
        cairo_line_to(cr, 18, y);
    }
    strokeWhite(cr, 1.5);
    cairo_move_to(cr, 19, 22);
    cairo_line_to(cr, 27, 12);
    strokeWhite(cr, 2.5);
}

void iconCalendar(cairo_t* cr, double, double) {
    roundedRect(cr, 4, 6, 22, 20, 3);
    strokeWhite(cr);
    cairo_move_to(cr, 4, 12);
    cairo_line_to(cr, 26, 12);
    cairo_move_to(cr, 10, 3);
    cairo_line_to(cr, 10, 8);
    cairo_move_to(cr, 20, 3);
    cairo_line_to(cr, 20, 8);
    strokeWhite(cr);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            // Columns start at 7.5, 12, 16.5 and 21 and rows at 15 and 20, so the last square ends
            // at 23.5, inside the frame's right side at 26. All eight are filled together below.
            cairo_rectangle(cr, 7.5 + c * 4.5, 15 + r * 5, 2.5, 2.5);
        }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

void iconLog(cairo_t* cr, double, double) {
    for (int i = 0; i < 4; ++i) {
        double y = 7 + i * 6;
        cairo_new_sub_path(cr);
        cairo_arc(cr, 6, y, 1.6, 0, 2 * kPi);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_move_to(cr, 11, y);
        cairo_line_to(cr, 26, y);
        strokeWhite(cr);
    }
}

void iconCharts(cairo_t* cr, double, double) {
    double heights[] = {8, 14, 10, 19};
    // Each top is 26 less the bar's height, so bars of different heights stand on one level, just
    // above the base line.
    for (int i = 0; i < 4; ++i) roundedRect(cr, 4 + i * 6, 26 - heights[i], 4, heights[i], 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_move_to(cr, 2, 27.5);
    cairo_line_to(cr, 28, 27.5);
    strokeWhite(cr, 1.5);
}

void iconSocial(cairo_t* cr, double, double) {
    roundedRect(cr, 3, 5, 17, 12, 4);
    cairo_move_to(cr, 7, 17);
    cairo_line_to(cr, 6, 21);
    cairo_line_to(cr, 11, 17);
    strokeWhite(cr);
    roundedRect(cr, 12, 12, 15, 11, 4);
    cairo_move_to(cr, 23, 23);
    cairo_line_to(cr, 24, 26);
    cairo_line_to(cr, 20, 23);
    strokeWhite(cr);
}

void iconSettings(cairo_t* cr, double, double) {
    double cx = 15, cy = 15;
    for (int i = 0; i < 8; ++i) {
        double a = i * kPi / 4;
        // The teeth run from the rim at 8 out to 11.5; the round cap adds 1.5, which keeps the cog
        // within the 15 points from centre to edge. The rim is stroked afterwards, over their
        // inner ends.
        cairo_move_to(cr, cx + std::cos(a) * 8, cy + std::sin(a) * 8);
        cairo_line_to(cr, cx + std::cos(a) * 11.5, cy + std::sin(a) * 11.5);
    }
    strokeWhite(cr, 3);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, 8, 0, 2 * kPi);
    strokeWhite(cr, 2.5);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, 3, 0, 2 * kPi);
    strokeWhite(cr, 2);
}

// ---- Date panel ---------------------------------------------------------------------------------

// Lies over the picker, so it is mostly clear: soft tinted fades along the edges. The panel
// stretches it over its bottom strip too, so it holds nothing that must line up with the wheels.
void drawDatePickerOverlay(cairo_t* cr, const Skin& s, double w, double h) {
    RGB tint = s.primary.lighter(0.55);
    // The fades run from half opaque at the outer edge to clear 36 points in, so the middle of the
    // picker is left clear. At the corners they add to the side fades below.
    verticalGradient(cr, 0, 36, tint, tint, 0.5, 0);
    cairo_rectangle(cr, 0, 0, w, 36);
    cairo_fill(cr);
    verticalGradient(cr, h - 36, h, tint, tint, 0, 0.5);
    cairo_rectangle(cr, 0, h - 36, w, 36);
    cairo_fill(cr);
    for (bool left : {true, false}) {
        // Runs inwards from the edge on both sides, 0 to 14 or w to w - 14, so the stop at 0 is
        // the outer edge either way.
        cairo_pattern_t* p = cairo_pattern_create_linear(left ? 0 : w, 0, left ? 14 : w - 14, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, tint.r, tint.g, tint.b, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 1, tint.r, tint.g, tint.b, 0);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, left ? 0 : w - 14, 0, 14, h);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

void drawDatePickerTop(cairo_t* cr, const Skin& s, double w, double h) {
    verticalGradient(cr, 0, h, s.primary.lighter(0.1), s.primary.darker(0.12));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, s.primary.darker(0.4), 0.6);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    cairo_fill(cr);
}

// The panel's buttons sit 4 points down the 45-point top bar: the picture repeats that part of
// the bar behind a rounded face, so no corner of the button shows through.
void drawDatePickerButton(cairo_t* cr, const Skin& s, double w, double h, bool pressed) {
    cairo_save(cr);
    // Shifting the bar up by 4 puts its row 4 at the button's top, so a 35-point button shows rows
    // 4 to 39 of the same gradient. The rest falls outside the picture, the bar's dark bottom line
    // included.
    cairo_translate(cr, 0, -4);
    drawDatePickerTop(cr, s, w, 45);
    cairo_restore(cr);
    RGB face = pressed ? s.primary.darker(0.35) : s.primary.darker(0.12);
    roundedRect(cr, 1.5, 2.5, w - 3, h - 5, 6);
    verticalGradient(cr, 2, h - 2, face.lighter(pressed ? 0.05 : 0.22), face.darker(0.1));
    cairo_fill_preserve(cr);
    setColor(cr, {1, 1, 1}, pressed ? 0.25 : 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// ---- Preview and icon ---------------------------------------------------------------------------

// A small picture of the home screen in the skin, in the home screen's arrangement: the
// projected line on its plate, the countdown plate 15 points below it, the period button, and
// the tab bar of five columns.
void drawPreview(cairo_t* cr, const Skin& s, double w, double h) {
    const double k = w / 375.0; // the home screen drawn at this scale
    cairo_save(cr);
    cairo_scale(cr, k, k);
    // The picture's height in home-screen points: 260 by 390 gives k of about 0.693 and H = 562.5.
    // Everything below is placed in those points.
    double H = h / k;
    drawBackground(cr, s, 375, H);
    cairo_rectangle(cr, 0, 0, 375, 20);
    setColor(cr, s.primary);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 20);
    drawNavbar(cr, s, 375, 44);
    cairo_translate(cr, (375 - 180) / 2.0, 5);
    drawTitle(cr, s, 180, 34);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 64);
    drawBorderStrip(cr, s, 375, 8, true);
    cairo_restore(cr);
    // The gap below the status strip grows with the height and is rounded to whole points: for H =
    // 562.5, 542.5 / 460 * 74 is 87.3, so the plate starts at 20 + 87 = 107.
    const double details = 20 + std::rint((H - 20) / 460 * 74);
    cairo_save(cr);
    cairo_translate(cr, 42, details);
    drawDaysLeft(cr, s, 290, 26);
    text(cr, "projected start date is Mar 29", 145, 18, 14, true, true, s.primary.darker(0.35));
    // 26 for the plate above plus the 15 between them, which puts the countdown at 148; it is
    // relative to the translation already in force.
    cairo_translate(cr, 0, 41);
    drawCountdown(cr, s, 290, 64);
    text(cr, "14 Days Left", 145, 44, 32, true, true, {1, 1, 1});
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 62, details + 178);
    drawPeriodStart(cr, s, 250, 66, false);
    text(cr, "period just started!", 140, 33, 19, true, true, {1, 1, 1});
    text(cr, "tap here", 140, 51, 12, false, true, {1, 1, 1}, 0.9);
    cairo_restore(cr);
    cairo_save(cr);
    // 57 is the 8-point border strip and the 49-point tab bar, so the pair ends on the bottom
    // edge.
    cairo_translate(cr, 0, H - 57);
    drawBorderStrip(cr, s, 375, 8, false);
    cairo_translate(cr, 0, 8);
    drawBottombar(cr, s, 375, 49);
    // Paired by index with the labels below, so both lists must keep one order and the five
    // entries the loop counts on.
    void (*icons[])(cairo_t*, double, double) = {iconNote, iconCalendar, iconCharts, iconSocial, iconSettings};
    const char* labels[] = {"add note", "calendar", "log/charts", "social", "settings"};
    for (int i = 0; i < 5; ++i) {
        cairo_save(cr);
        // Each column is 75 wide, a fifth of 375; 22.5 centres the 30-point icon in it, and the
        // label's centre at 37.5 is the column's middle.
        cairo_translate(cr, i * 75 + 22.5, 3);
        icons[i](cr, 30, 30);
        cairo_restore(cr);
        text(cr, labels[i], i * 75 + 37.5, 44, 10, true, false, {1, 1, 1});
    }
    cairo_restore(cr);
    cairo_restore(cr);
}

void drawIcon(cairo_t* cr, const Skin& s, double w, double h) {
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    verticalGradient(cr, 0, h, s.primary.lighter(0.2), s.primary.darker(0.1));
    cairo_fill(cr);
    switch (s.motif) {
    case Motif::Leaves:
        leaf(cr, w * 0.42, h * 0.52, h * 0.3, -0.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
        cairo_fill(cr);
        leaf(cr, w * 0.64, h * 0.45, h * 0.22, 0.6);
        setColor(cr, s.paper, 0.8);
        cairo_fill(cr);
        break;
    case Motif::Bubbles:
        // x and y are shares of the width and height, r of the height. The first entry spells out
        // std::tuple so that the element type can be deduced; the others then convert to it.
        for (auto [x, y, r] : {std::tuple{0.38, 0.58, 0.2}, {0.66, 0.36, 0.14}, {0.7, 0.7, 0.09}}) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, w * x, h * y, h * r, 0, 2 * kPi);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
            cairo_fill(cr);
        }
        break;
    case Motif::Petals:
        flower(cr, w / 2, h / 2, h * 0.34, {1, 1, 1}, s.accent);
        break;
    }
}

// ---- Launch picture -----------------------------------------------------------------------------

// A crescent moon cradling a small flower over a soft dawn gradient, the name below. Drawn on a
// 320 x 568 point page; the launch screen and the home screen's cover stretch it to the screen.
void drawLaunch(cairo_t* cr, double w, double h) {
    const RGB top{0.99, 0.93, 0.94}, bottom{0.92, 0.89, 0.98};
    verticalGradient(cr, 0, h, top, bottom);
    cairo_paint(cr);

    const double cx = w / 2, cy = h * 0.4;
    // A glow behind the moon.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, w * 0.55);
    // White from 0.85 at the centre to clear at 0.55 w, 176 points on this page. Beyond that the
    // last stop carries on, so painting the whole page adds nothing there.
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);

    // Faint stars, the same every build.
    Random rnd{5};
    for (int i = 0; i < 26; ++i) {
        // A candidate that is rejected has taken three numbers, a drawn star a fourth for its
        // alpha. The tests depend on nothing but the sequence and the page size, so the sky stays
        // repeatable; changing a limit can also change the stars that follow.
        double x = rnd.next() * w, y = rnd.next() * h * 0.62, r = 0.6 + rnd.next() * 1.4;
        // The moon's disc reaches 68 points from (cx, cy) at most, its radius of 62 plus the shift
        // of 6, so 85 keeps the stars about 15 points off.
        if (y < 24 || std::hypot(x - cx, y - cy) < 85) continue; // clear of the status bar and the moon
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        setColor(cr, {0.72, 0.6, 0.86}, 0.35 + rnd.next() * 0.3);
        cairo_fill(cr);
    }

    // The crescent: a disc with a smaller one taken out of its upper right.
    const double r = 62;
    // The group is a separate clear layer: the cut below takes away only from the moon, and the
    // glow and gradient behind it survive.
    cairo_push_group(cr);
    cairo_arc(cr, cx - 6, cy, r, 0, 2 * kPi);
    cairo_pattern_t* moon = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(moon, 0, 0.99, 0.86, 0.78);
    cairo_pattern_add_color_stop_rgb(moon, 1, 0.95, 0.66, 0.74);
    cairo_set_source(cr, moon);
    cairo_fill(cr);
    cairo_pattern_destroy(moon);
    // Removes what is already there wherever the next shape is opaque, so that shape's colour does
    // not matter, only its alpha of 1.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    // The cutting disc has radius 53.3 and its centre is about 33.3 from the moon's, so it breaks
    // through the upper right rim and leaves a crescent some 42 points thick at the lower left.
    cairo_arc(cr, cx + 22, cy - 18, r * 0.86, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Popping also restores the operator saved by the push, so later shapes are painted normally
    // again.
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);

    // A flower resting in the crescent's bowl, on a short stem with two leaves.
    const double fx = cx + 20, fy = cy + 16;
    // The stem begins 8 points below the flower's centre, well within its radius of 24. The flower
    // is painted last and hides that end.
    cairo_move_to(cr, fx, fy + 8);
    cairo_curve_to(cr, fx - 2, fy + 22, fx - 8, fy + 32, fx - 16, fy + 40);
    setColor(cr, {0.56, 0.72, 0.58});
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    leaf(cr, fx - 13, fy + 27, 7, -1.1);
    setColor(cr, {0.62, 0.78, 0.62});
    cairo_fill(cr);
    leaf(cr, fx - 1, fy + 30, 6, 1.0);
    setColor(cr, {0.56, 0.72, 0.58});
    cairo_fill(cr);
    flower(cr, fx, fy, 24, {0.93, 0.52, 0.65}, {0.99, 0.86, 0.55});

    // The name, and three small dots under it.
    text(cr, "Menolia", cx, h * 0.62, 42, false, true, {0.52, 0.32, 0.5});
    for (int i = -1; i <= 1; ++i) {
        // Needed for the first dot, as text has left a current point at the end of the name that
        // cairo_arc would connect to.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + i * 12, h * 0.62 + 22, i == 0 ? 2.4 : 1.8, 0, 2 * kPi);
        setColor(cr, {0.93, 0.52, 0.65}, i == 0 ? 0.9 : 0.6);
        cairo_fill(cr);
    }
}

// ---- Shared pictures ----------------------------------------------------------------------------

void drawDisclosureArrow(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w * 0.35, h * 0.18);
    cairo_line_to(cr, w * 0.68, h * 0.5);
    cairo_line_to(cr, w * 0.35, h * 0.82);
    cairo_set_source_rgb(cr, 0.72, 0.72, 0.75);
    cairo_set_line_width(cr, std::max(1.5, w * 0.14));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// One 45-point frame (a light outer line and a darker inner one) cut into nine 15-point pieces;
// the views stretch the middle pieces over a white face of their own. The pieces hold only the
// lines, so the side pieces, which the view lays over the corners, leave the corners whole.
void drawBoxPiece(cairo_t* cr, int column, int row) {
    // Shifts the frame so that the wanted cell lies at the origin and the picture's edges cut off
    // the rest: for column 2, row 0 the frame moves 30 left and its right line, at 44.5, appears
    // at 14.5. The shift is not undone, so the context is used up by one piece.
    cairo_translate(cr, -15.0 * column, -15.0 * row);
    cairo_set_line_width(cr, 1);
    // Half-point offsets let the one-point lines fill whole points: this one covers 0 to 1, the
    // inner one 1 to 2.
    cairo_rectangle(cr, 0.5, 0.5, 44, 44);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.92);
    cairo_stroke(cr);
    cairo_rectangle(cr, 1.5, 1.5, 42, 42);
    cairo_set_source_rgb(cr, 0.78, 0.78, 0.81);
    cairo_stroke(cr);
}


// ---- Day-note editor ----------------------------------------------------------------------------

// A row of `count` rounded keys; key `selected` (-1: none) is filled. `mark` draws key k's sign
// centred at (cx, cy) in the current colour.
// `centres` places key k's middle at centres[k] with width kw; empty: equal keys filling the width.
void drawKeys(cairo_t* cr, double w, double h, int count, int selected,
              const std::function<void(cairo_t*, int, double, double, double)>& mark,
              const std::vector<double>& centres = {}, double keyWidth = 0) {
    const double gap = 8, kh = h - 6;
    // The gap is counted at both ends too: three keys on 240 points are (240 - 4 * 8) / 3, about
    // 69.3 wide. With centres given, the caller must supply one for each key and a width, since
    // the default width is 0.
    const double kw = centres.empty() ? (w - gap * (count + 1)) / count : keyWidth;
    const RGB rose{0.86, 0.36, 0.52};
    for (int k = 0; k < count; ++k) {
        const double x = centres.empty() ? gap + k * (kw + gap) : centres[static_cast<size_t>(k)] - kw / 2, y = 3;
        roundedRect(cr, x, y, kw, kh, 8);
        if (k == selected) {
            setColor(cr, rose);
            cairo_fill_preserve(cr);
        } else {
            cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
            cairo_fill_preserve(cr);
        }
        cairo_set_line_width(cr, 1);
        setColor(cr, k == selected ? rose : RGB{0.75, 0.75, 0.78});
        cairo_stroke(cr);
        // The rim has changed the source, so the sign's colour is set afresh before `mark` runs:
        // white on a filled key, grey otherwise.
        if (k == selected) cairo_set_source_rgb(cr, 1, 1, 1);
        else setColor(cr, RGB{0.45, 0.45, 0.5});
        mark(cr, k, x + kw / 2, y + kh / 2, kh);
    }
}

// Two keys: a plus and a minus.
void drawPlusMinus(cairo_t* cr, double w, double h, int selected) {
    drawKeys(cr, w, h, 2, selected, [](cairo_t* c, int k, double cx, double cy, double size) {
        const double arm = size * 0.28;
        cairo_set_line_width(c, 3);
        cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(c, cx - arm, cy);
        cairo_line_to(c, cx + arm, cy);
        if (k == 0) {
            cairo_move_to(c, cx, cy - arm);
            cairo_line_to(c, cx, cy + arm);
        }
        cairo_stroke(c);
    });
}

// Three keys, each two small figures: one lying below the other, one above, side by side.
void drawPositions(cairo_t* cr, double w, double h, int selected) {
    drawKeys(cr, w, h, 3, selected, [](cairo_t* c, int k, double cx, double cy, double size) {
        const double r = size * 0.13;
        auto figure = [c, r](double x, double y, bool filled) {
            cairo_new_sub_path(c);
            cairo_arc(c, x, y, r, 0, 2 * M_PI);
            if (filled) cairo_fill(c);
            else {
                cairo_set_line_width(c, 1.6);
                cairo_stroke(c);
            }
        };
        // The centres are 2.6 r apart for figures of radius r, which leaves 0.6 r between them.
        // The filled figure is the one that changes place.
        if (k == 0) { figure(cx, cy + r * 1.3, true); figure(cx, cy - r * 1.3, false); }
        else if (k == 1) { figure(cx, cy - r * 1.3, true); figure(cx, cy + r * 1.3, false); }
        else { figure(cx - r * 1.3, cy, true); figure(cx + r * 1.3, cy, false); }
    });
}

// A chevron pointing down: "show more".
void drawIntimateArrow(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w * 0.15, h * 0.25);
    cairo_line_to(cr, w * 0.5, h * 0.75);
    cairo_line_to(cr, w * 0.85, h * 0.25);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The footer's shortcuts: three rising bars; a cog.
void drawChartShortcut(cairo_t* cr, double w, double h) {
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
    const double bw = w * 0.18;
    const double heights[3] = {0.35, 0.6, 0.85};
    for (int i = 0; i < 3; ++i) {
        const double x = w * 0.14 + i * (bw + w * 0.08);
        roundedRect(cr, x, h * 0.9 - h * heights[i] * 0.8, bw, h * heights[i] * 0.8, 2);
        cairo_fill(cr);
    }
}

void drawSettingsShortcut(cairo_t* cr, double w, double h) {
    const double cx = w / 2, cy = h / 2, outer = w * 0.4, inner = w * 0.3;
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, a);
        // Each tooth is drawn pointing up and turned into place. The 2 extra points reach under
        // the disc, so that no seam shows between them.
        cairo_rectangle(cr, -w * 0.06, -outer, w * 0.12, outer - inner + 2);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_arc(cr, cx, cy, inner, 0, 2 * M_PI);
    cairo_fill(cr);
    // The hole is painted white, not cut out, so the cog shows a white middle on a ground of
    // another colour.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, cx, cy, inner * 0.45, 0, 2 * M_PI);
    cairo_fill(cr);
}

// ---- Passcode keypad --------------------------------------------------------------------------

// An entry box: a white rounded face with a grey rim; the filled one carries a dark dot.
void drawPasscodeBox(cairo_t* cr, double w, double h, bool set) {
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.74);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (set) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.16, 0, 2 * kPi);
        cairo_set_source_rgb(cr, 0.16, 0.16, 0.2);
        cairo_fill(cr);
    }
}

// A key face: flat, with hairlines on its top and right edges that make the keypad's grid.
void drawPasscodeKey(cairo_t* cr, double w, double h, const RGB& face) {
    setColor(cr, face);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.83);
    cairo_set_line_width(cr, 1);
    // At half a point from the edge a one-point line lies wholly inside the picture; on the edge
    // itself half of it would be lost.
    cairo_move_to(cr, 0, 0.5);
    cairo_line_to(cr, w, 0.5);
    cairo_move_to(cr, w - 0.5, 0);
    cairo_line_to(cr, w - 0.5, h);
    cairo_stroke(cr);
}

// The back key's arrow: a key-shaped outline pointing left with a cross inside.
void drawPasscodeBack(cairo_t* cr, double w, double h) {
    // The tip lies as far in as half the body's height, which gives the pointed end 45-degree
    // sides: at 34 by 24 it goes from (2, 12) to (10, 4).
    const double left = 2, right = w - 2, top = 4, bottom = h - 4, tip = left + (bottom - top) / 2;
    cairo_move_to(cr, left, h / 2);
    cairo_line_to(cr, tip, top);
    cairo_line_to(cr, right - 3, top);
    cairo_arc(cr, right - 3, top + 3, 3, -kPi / 2, 0);
    cairo_line_to(cr, right, bottom - 3);
    cairo_arc(cr, right - 3, bottom - 3, 3, 0, kPi / 2);
    cairo_line_to(cr, tip, bottom);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.24);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    const double cx = (tip + right) / 2 + 1, cy = h / 2, r = (bottom - top) * 0.2;
    cairo_move_to(cr, cx - r, cy - r);
    cairo_line_to(cr, cx + r, cy + r);
    cairo_move_to(cr, cx + r, cy - r);
    cairo_line_to(cr, cx - r, cy + r);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// The Security row's icon: a white padlock on a rounded blue-grey tile.
void drawSecurityIcon(cairo_t* cr, double w, double h) {
    roundedRect(cr, 0, 0, w, h, w * 0.22);
    cairo_set_source_rgb(cr, 0.33, 0.42, 0.55);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, w * 0.09);
    // From the left over the top to the right, then down the right leg; the left leg is added by
    // itself. Both end at 0.5 h, behind the body that starts at 0.47 h.
    cairo_arc(cr, w / 2, h * 0.42, w * 0.17, kPi, 2 * kPi);
    cairo_line_to(cr, w * 0.67, h * 0.5);
    cairo_move_to(cr, w * 0.33, h * 0.42);
    cairo_line_to(cr, w * 0.33, h * 0.5);
    cairo_stroke(cr);
    roundedRect(cr, w * 0.24, h * 0.47, w * 0.52, h * 0.36, w * 0.06);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.63, w * 0.06, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.33, 0.42, 0.55);
    cairo_fill(cr);
}

// ---- Settings list icons and the contacts-sync bar ----------------------------------------------

// A rounded colour tile, the ground of every settings row icon.
void settingsTile(cairo_t* cr, double w, double h, const RGB& colour) {
    roundedRect(cr, 0, 0, w, h, w * 0.22);
    setColor(cr, colour);
    cairo_fill(cr);
    // The row icons rely on white being left as the source and set a colour only for other parts.
    cairo_set_source_rgb(cr, 1, 1, 1);
}

void drawAccountIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.2, 0.55, 0.9});
    cairo_arc(cr, w / 2, h * 0.36, w * 0.15, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.2, h * 0.84);
    cairo_curve_to(cr, w * 0.2, h * 0.55, w * 0.8, h * 0.55, w * 0.8, h * 0.84);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawGeneralIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.55, 0.57, 0.6});
    const double cx = w / 2, cy = h / 2;
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, a);
        // The teeth reach from 0.22 to 0.36 of the side, and the disc of 0.26 painted next covers
        // their inner ends.
        cairo_rectangle(cr, -w * 0.06, -h * 0.36, w * 0.12, h * 0.14);
        cairo_restore(cr);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, w * 0.26, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, w * 0.1, 0, 2 * kPi);
    // The tile's colour again, here and in the thumb hole of the next icon, gives the look of a
    // real hole; change it along with the settingsTile call.
    setColor(cr, {0.55, 0.57, 0.6});
    cairo_fill(cr);
}

void drawAppearanceIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.55, 0.35, 0.8});
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, 1, 0.8);
    cairo_arc(cr, 0, 0, w * 0.36, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    const RGB dots[] = {{0.93, 0.3, 0.35}, {1.0, 0.75, 0.2}, {0.3, 0.7, 0.35}, {0.25, 0.5, 0.9}};
    const double places[][2] = {{0.33, 0.4}, {0.5, 0.32}, {0.67, 0.4}, {0.62, 0.6}};
    for (int i = 0; i < 4; ++i) {
        cairo_arc(cr, w * places[i][0], h * places[i][1], w * 0.065, 0, 2 * kPi);
        setColor(cr, dots[i]);
        cairo_fill(cr);
    }
    cairo_arc(cr, w * 0.38, h * 0.6, w * 0.07, 0, 2 * kPi);
    setColor(cr, {0.55, 0.35, 0.8});
    cairo_fill(cr);
}

void drawNotificationsIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.95, 0.3, 0.3});
    cairo_move_to(cr, w * 0.22, h * 0.72);
    cairo_curve_to(cr, w * 0.32, h * 0.6, w * 0.28, h * 0.2, w * 0.5, h * 0.2);
    cairo_curve_to(cr, w * 0.72, h * 0.2, w * 0.68, h * 0.6, w * 0.78, h * 0.72);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.78, w * 0.08, 0, 2 * kPi);
    cairo_fill(cr);
}

void drawReportsIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.3, 0.7, 0.4});
    roundedRect(cr, w * 0.26, h * 0.16, w * 0.48, h * 0.68, w * 0.05);
    cairo_fill(cr);
    setColor(cr, {0.3, 0.7, 0.4});
    cairo_set_line_width(cr, h * 0.05);
    for (double y : {0.32, 0.45, 0.58, 0.71}) {
        cairo_move_to(cr, w * 0.34, h * y);
        cairo_line_to(cr, w * (y > 0.6 ? 0.52 : 0.66), h * y);
    }
    cairo_stroke(cr);
}

void drawDataShareIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.93, 0.4, 0.6});
    for (double cx : {0.36, 0.64}) {
        cairo_arc(cr, w * cx, h * 0.36, w * 0.11, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_move_to(cr, w * (cx - 0.2), h * 0.8);
        cairo_curve_to(cr, w * (cx - 0.2), h * 0.52, w * (cx + 0.2), h * 0.52, w * (cx + 0.2), h * 0.8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// A heart inside the unit square scaled to (x, y, size).
void heart(cairo_t* cr, double x, double y, double size) {
    // Measured from the upper left corner, not the centre, and left as a path for the caller to
    // fill.
    cairo_move_to(cr, x + size * 0.5, y + size * 0.9);
    cairo_curve_to(cr, x - size * 0.1, y + size * 0.45, x + size * 0.1, y - size * 0.05, x + size * 0.5, y + size * 0.25);
    cairo_curve_to(cr, x + size * 0.9, y - size * 0.05, x + size * 1.1, y + size * 0.45, x + size * 0.5, y + size * 0.9);
    cairo_close_path(cr);
}

void drawHealthIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {1, 1, 1});
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, w * 0.22);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.87);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    heart(cr, w * 0.2, h * 0.2, w * 0.6);
    setColor(cr, {0.98, 0.25, 0.45});
    cairo_fill(cr);
}

void drawFaqIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.2, 0.65, 0.7});
    text(cr, "?", w / 2, h * 0.78, h * 0.72, true, false, {1, 1, 1});
}

void drawSupportIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.98, 0.6, 0.15});
    roundedRect(cr, w * 0.16, h * 0.2, w * 0.68, h * 0.46, w * 0.12);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.32, h * 0.6);
    cairo_line_to(cr, w * 0.28, h * 0.82);
    cairo_line_to(cr, w * 0.5, h * 0.64);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColor(cr, {0.98, 0.6, 0.15});
    for (double cx : {0.34, 0.5, 0.66}) {
        cairo_arc(cr, w * cx, h * 0.43, w * 0.05, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

void drawTtcIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.95, 0.45, 0.55});
    flower(cr, w / 2, h / 2, w * 0.36, {1, 1, 1}, {1.0, 0.8, 0.3});
}

void drawPregnancyIcon(cairo_t* cr, double w, double h) {
    settingsTile(cr, w, h, {0.45, 0.55, 0.9});
    // A pram: the hood and basket, the handle and two wheels.
    cairo_move_to(cr, w * 0.2, h * 0.45);
    cairo_line_to(cr, w * 0.78, h * 0.45);
    // The arc starts at the right end of the rim just drawn and passes below to the left one,
    // since y grows downwards: centre 0.49 plus radius 0.29 is the line's end at 0.78.
    cairo_arc(cr, w * 0.49, h * 0.45, w * 0.29, 0, kPi);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.2, h * 0.42);
    cairo_arc(cr, w * 0.42, h * 0.42, w * 0.22, kPi, 1.5 * kPi);
    cairo_line_to(cr, w * 0.42, h * 0.42);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, w * 0.06);
    cairo_move_to(cr, w * 0.76, h * 0.46);
    cairo_line_to(cr, w * 0.86, h * 0.24);
    cairo_stroke(cr);
    for (double cx : {0.34, 0.66}) {
        cairo_arc(cr, w * cx, h * 0.84, w * 0.07, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// The strip under the settings list behind the sync button; pressed is darker.
void drawSyncBar(cairo_t* cr, double w, double h, bool pressed) {
    const RGB top = pressed ? RGB{0.2, 0.42, 0.62} : RGB{0.34, 0.6, 0.85};
    const RGB bottom = pressed ? RGB{0.14, 0.32, 0.5} : RGB{0.22, 0.45, 0.7};
    verticalGradient(cr, 0, h, top, bottom);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, w, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, pressed ? 0.15 : 0.4);
    cairo_fill(cr);
    // Two turning arrows at the right.
    const double cx = w - 30, cy = h / 2, r = h * 0.22;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    for (int i = 0; i < 2; ++i) {
        // Each arc leaves 0.3 radians free at both ends, so the pair run from 0.3 to 2.84 and from
        // 3.44 to 5.98 with room for the heads between them.
        const double a0 = i * kPi + 0.3, a1 = i * kPi + kPi - 0.3;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r, a0, a1);
        cairo_stroke(cr);
        const double ex = cx + r * std::cos(a1), ey = cy + r * std::sin(a1);
        // The unit tangent at the arc's end, in its direction of travel; (ty, -tx) is at right
        // angles to it. The head's point lies 4 ahead and its corners 4 to each side and 1 back,
        // so it turns with the arc.
        const double tx = -std::sin(a1), ty = std::cos(a1);
        cairo_move_to(cr, ex + tx * 4, ey + ty * 4);
        cairo_line_to(cr, ex + ty * 4 - tx * 1, ey - tx * 4 - ty * 1);
        cairo_line_to(cr, ex - ty * 4 - tx * 1, ey + tx * 4 - ty * 1);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// The browsing toolbar's back and forward chevrons, in the sponsor page's tint.
void drawToolbarArrow(cairo_t* cr, double w, double h, bool left) {
    // x0 holds the two open ends and x1 the point; the shares mirror about the middle, so at 22
    // points the left arrow goes from 13.64 to 7.04 and the right one from 8.36 to 14.96.
    const double x0 = left ? w * 0.62 : w * 0.38, x1 = left ? w * 0.32 : w * 0.68;
    cairo_move_to(cr, x0, h * 0.15);
    cairo_line_to(cr, x1, h * 0.5);
    cairo_line_to(cr, x0, h * 0.85);
    cairo_set_source_rgb(cr, 50 / 255.0, 148 / 255.0, 1);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void writeBrowserArtwork(const fs::path& images) {
    writeBoth(images, "left_arrow", 22, 22, [](cairo_t* cr, double w, double h) { drawToolbarArrow(cr, w, h, true); });
    writeBoth(images, "right_arrow", 22, 22, [](cairo_t* cr, double w, double h) { drawToolbarArrow(cr, w, h, false); });
}

void writeSettingsArtwork(const fs::path& images) {
    writeBoth(images, "account", 29, 29, drawAccountIcon);
    writeBoth(images, "general", 29, 29, drawGeneralIcon);
    writeBoth(images, "appearance", 29, 29, drawAppearanceIcon);
    writeBoth(images, "notifications", 29, 29, drawNotificationsIcon);
    writeBoth(images, "reports", 29, 29, drawReportsIcon);
    writeBoth(images, "datasharesetting", 29, 29, drawDataShareIcon);
    writeBoth(images, "healthkit", 29, 29, drawHealthIcon);
    writeBoth(images, "FAQ", 29, 29, drawFaqIcon);
    writeBoth(images, "support", 29, 29, drawSupportIcon);
    writeBoth(images, "ttc", 29, 29, drawTtcIcon);
    writeBoth(images, "pregnancy", 29, 29, drawPregnancyIcon);
    writeBoth(images, "sync bar", 320, 44, [](cairo_t* cr, double w, double h) { drawSyncBar(cr, w, h, false); });
    writeBoth(images, "syncpressedbar", 320, 44, [](cairo_t* cr, double w, double h) { drawSyncBar(cr, w, h, true); });
}

// The cervix panel's three controls: where the cervix sits, how it feels, how open it is. Each
// key stands over its caption (the screens centre them at 41.5, 100.5 and 155.5 of the 200
// points) and inside its third of the control, which takes the touch.
const std::vector<double> kCervixKeyCentres = {41.5, 100.5, 155.5};
// At 44 the keys cover 19.5 to 63.5, 78.5 to 122.5 and 133.5 to 177.5. The last starts just inside
// its third, which begins at 133.3, so there is no room for a wider key.
constexpr double kCervixKeyWidth = 44;

void drawCervixPositions(cairo_t* cr, double w, double h, int selected) {
    drawKeys(cr, w, h, 3, selected, [](cairo_t* c, int k, double cx, double cy, double size) {
        const double r = size * 0.14, step = size * 0.22;
        cairo_set_line_width(c, 1.2);
        cairo_move_to(c, cx - size * 0.3, cy + step * 1.4);
        cairo_line_to(c, cx + size * 0.3, cy + step * 1.4);
        cairo_stroke(c);
        cairo_new_sub_path(c);
        // 1 - k is 1, 0 and -1, so the disc sits one step below the middle, on it, and one above,
        // against a fixed ground line.
        cairo_arc(c, cx, cy + step * (1 - k), r, 0, 2 * M_PI);
        cairo_fill(c);
    }, kCervixKeyCentres, kCervixKeyWidth);
}

void drawCervixTextures(cairo_t* cr, double w, double h, int selected) {
    drawKeys(cr, w, h, 3, selected, [](cairo_t* c, int k, double cx, double cy, double size) {
        const double r = size * 0.26;
        cairo_new_sub_path(c);
        if (k == 0) {
            cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
            cairo_fill(c);
        } else {
            // Softer is drawn wavier and lighter.
            const int waves = k == 1 ? 6 : 10;
            const double depth = k == 1 ? 0.08 : 0.16;
            // 73 points in 5-degree steps; as the number of waves is whole, the last meets the
            // first. The radius swings between r and r * (1 - 2 * depth), so down to 0.84 r for
            // key 1 and 0.68 r for key 2.
            for (int i = 0; i <= 72; ++i) {
                const double a = 2 * M_PI * i / 72;
                const double rr = r * (1 - depth + depth * std::sin(a * waves));
                const double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
                if (i == 0) cairo_move_to(c, x, y);
                else cairo_line_to(c, x, y);
            }
            cairo_close_path(c);
            cairo_set_line_width(c, k == 1 ? 2.2 : 1.4);
            cairo_stroke(c);
        }
    }, kCervixKeyCentres, kCervixKeyWidth);
}

void drawCervixOpenings(cairo_t* cr, double w, double h, int selected) {
    drawKeys(cr, w, h, 3, selected, [](cairo_t* c, int k, double cx, double cy, double size) {
        const double r = size * 0.28;
        const double holes[3] = {0.0, 0.35, 0.65};
        cairo_save(c);
        // Under this rule the inner circle is left out of the fill and the key's face shows
        // through. The restore puts the rule back before the next key is filled.
        cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_new_sub_path(c);
        cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
        if (k > 0) {
            cairo_new_sub_path(c);
            cairo_arc(c, cx, cy, r * holes[k], 0, 2 * M_PI);
        }
        cairo_fill(c);
        cairo_restore(c);
        if (k == 0) {
            // A closed os: a short slit.
            cairo_save(c);
            cairo_set_source_rgb(c, 1, 1, 1);
            cairo_set_line_width(c, 1.5);
            cairo_move_to(c, cx - r * 0.35, cy);
            cairo_line_to(c, cx + r * 0.35, cy);
            cairo_stroke(c);
            cairo_restore(c);
        }
    }, kCervixKeyCentres, kCervixKeyWidth);
}

void writeShared(const fs::path& images) {
    // The launch picture keeps the name the screens ask for (the page at twice its size).
    writePicture(images / "Default-568h@2x.png", 320, 568, 2, drawLaunch);
    writeBoth(images, "disclosure_arrow", 14, 14, drawDisclosureArrow);
    // Picture 0 passes -1, which matches no key; picture i has key i - 1 filled. The other
    // numbered controls below count the same way.
    for (int i = 0; i < 3; ++i)
        writeBoth(images, "plusminus" + std::to_string(i), 200, 44,
                  [i](cairo_t* cr, double w, double h) { drawPlusMinus(cr, w, h, i - 1); });
    for (int i = 0; i < 4; ++i)
        writeBoth(images, "intimate_position" + std::to_string(i), 240, 44,
                  [i](cairo_t* cr, double w, double h) { drawPositions(cr, w, h, i - 1); });
    writeBoth(images, "intimate_arrow", 20, 12, drawIntimateArrow);
    writeBoth(images, "notes_chart_shortcut", 28, 28, drawChartShortcut);
    writeBoth(images, "notes_settings_shortcut", 28, 28, drawSettingsShortcut);
    // The null middle piece is skipped below: the frame has no line there, so there is nothing to
    // draw.
    const char* names[3][3] = {{"box-topleft", "box-topcenter", "box-topright"},
                               {"box-centerleft", nullptr, "box-centerright"},
                               {"box-bottomleft", "box-bottomcenter", "box-bottomright"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (const char* name = names[row][column])
                writeBoth(images, name, 15, 15, [column, row](cairo_t* cr, double, double) { drawBoxPiece(cr, column, row); });
    writeBoth(images, "passcode_box", 77, 89, [](cairo_t* cr, double w, double h) { drawPasscodeBox(cr, w, h, false); });
    writeBoth(images, "passcode_box_set", 77, 89, [](cairo_t* cr, double w, double h) { drawPasscodeBox(cr, w, h, true); });
    writeBoth(images, "passcode_key", 125, 65, [](cairo_t* cr, double w, double h) { drawPasscodeKey(cr, w, h, {1, 1, 1}); });
    writeBoth(images, "passcode_key_dark", 125, 65,
              [](cairo_t* cr, double w, double h) { drawPasscodeKey(cr, w, h, {0.9, 0.9, 0.92}); });
    writeBoth(images, "passcode_key_pressed", 125, 65,
              [](cairo_t* cr, double w, double h) { drawPasscodeKey(cr, w, h, {0.78, 0.78, 0.82}); });
    writeBoth(images, "passcode_back", 34, 24, drawPasscodeBack);
    writeBoth(images, "security", 29, 29, drawSecurityIcon);
    writeSettingsArtwork(images);
    writeBrowserArtwork(images);
    // The keys take the top of the picture; the screens put the captions under them, from 24
    // points down.
    constexpr double keysHeight = 24;
    // The drawing functions are given keysHeight instead of the picture's 40, so the lower 16
    // points stay clear. The keys are 18 high, which is the size the marks scale by. Being
    // constexpr, keysHeight needs no capture.
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        writeBoth(images, "position" + n, 200, 40,
                  [i](cairo_t* cr, double w, double) { drawCervixPositions(cr, w, keysHeight, i - 1); });
        writeBoth(images, "texture" + n, 200, 40,
                  [i](cairo_t* cr, double w, double) { drawCervixTextures(cr, w, keysHeight, i - 1); });
        writeBoth(images, "opening" + n, 200, 40,
                  [i](cairo_t* cr, double w, double) { drawCervixOpenings(cr, w, keysHeight, i - 1); });
    }
}

void writeSkin(const fs::path& folder, const Skin& s) {
    auto with = [&s](void (*f)(cairo_t*, const Skin&, double, double)) {
        // Returns a function of the shape writeBoth takes. `f` is copied because it is a parameter
        // that ends with this call; the skin is held by reference and must outlive the returned
        // function, as the kSkins entries do.
        return [f, &s](cairo_t* cr, double w, double h) { f(cr, s, w, h); };
    };
    writeBoth(folder, "navbar", 375, 44, with(drawNavbar));
    writeBoth(folder, "title", 180, 34, with(drawTitle));
    writeBoth(folder, "bottombar", 375, 49, with(drawBottombar));
    writeBoth(folder, "countdown", 290, 64, with(drawCountdown));
    writeBoth(folder, "background", 375, 667, with(drawBackground));
    writeBoth(folder, "daysleft", 290, 26, with(drawDaysLeft));
    writeBoth(folder, "topborder", 375, 8, [&s](cairo_t* cr, double w, double h) { drawBorderStrip(cr, s, w, h, true); });
    writeBoth(folder, "bottomborder", 375, 8, [&s](cairo_t* cr, double w, double h) { drawBorderStrip(cr, s, w, h, false); });
    writeBoth(folder, "periodstart", 250, 66, [&s](cairo_t* cr, double w, double h) { drawPeriodStart(cr, s, w, h, false); });
    writeBoth(folder, "periodstartpressed", 250, 66,
              [&s](cairo_t* cr, double w, double h) { drawPeriodStart(cr, s, w, h, true); });
    // The tab icons take no skin and so go in without the adapter; each skin's folder receives the
    // same drawings.
    writeBoth(folder, "noteunpressed", 30, 30, iconNote);
    writeBoth(folder, "calendarunpressed", 30, 30, iconCalendar);
    writeBoth(folder, "logunpressed", 30, 30, iconLog);
    writeBoth(folder, "chartsunpressed", 30, 30, iconCharts);
    writeBoth(folder, "socialunpressed", 30, 30, iconSocial);
    writeBoth(folder, "settingsunpressed", 30, 30, iconSettings);
    writeBoth(folder, "datepicker", 375, 216, with(drawDatePickerOverlay));
    writeBoth(folder, "datepickertop", 375, 45, with(drawDatePickerTop));
    writeBoth(folder, "datepickerunpressed", 55, 35,
              [&s](cairo_t* cr, double w, double h) { drawDatePickerButton(cr, s, w, h, false); });
    writeBoth(folder, "datepickerpressed", 55, 35,
              [&s](cairo_t* cr, double w, double h) { drawDatePickerButton(cr, s, w, h, true); });
    writeBoth(folder, "ovulation", 20, 20, [&s](cairo_t* cr, double w, double h) {
        flower(cr, w / 2, h / 2, w / 2, s.accent.lighter(0.15), {1.0, 0.85, 0.3});
    });
    // Written once at a scale of 2, without "@2x" in the name, unlike the pictures that go through
    // writeBoth.
    writePicture(folder / (std::string(s.name) + ".png"), 260, 390, 2, with(drawPreview));
    writeBoth(folder, std::string(s.name) + " icon", 29, 29, with(drawIcon));
}

} // namespace

int main(int argc, char** argv) {
    // Checks its own argument instead of calling drawPictures, as it needs a folder for each skin
    // besides images. Exits with 2 for wrong usage, 1 for a failure and 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    fs::path resources = argv[1];
    std::error_code ec;
    fs::create_directories(resources / "images", ec);
    writeShared(resources / "images");
    for (const Skin& skin : kSkins) {
        fs::path folder = resources / "Skins" / skin.name;
        fs::create_directories(folder, ec);
        // A folder that cannot be made ends the run here; the skins before it have been written
        // already.
        if (ec) {
            std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
        writeSkin(folder, skin);
    }
    // Looked at once, after the last skin, so a failure recorded there does not keep the remaining
    // pictures from being drawn.
    return failed ? 1 : 0;
}
