// Draws the partner-profile pictures at build time: the stand-in photo of a user without one
// and the ready-made profile icons.
//
//   menolia_profile_art <resource folder>
//
// writes <resource folder>/images/default_user.png and profile_icon_1.png .. profile_icon_9.png,
// each with its "@2x" variant.
#include "ArtworkSupport.h"

#include <string>

namespace {

using namespace artwork;

// A head and shoulders in a darker grey on a pale grey field.
void drawDefaultUser(cairo_t* cr, double w, double h) {
    setColor(cr, {0.86, 0.87, 0.89});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, {0.62, 0.64, 0.68});
    cairo_arc(cr, w / 2, h * 0.38, w * 0.19, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_save(cr);
    // The unit half circle becomes an ellipse whose flat side lies at 1.02 h, just below the
    // picture, so the shoulders run off the bottom edge; at 64 points their top is near 41, clear
    // of the head, which ends near 36.5.
    cairo_translate(cr, w / 2, h * 1.02);
    cairo_scale(cr, w * 0.36, h * 0.38);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    // The path keeps its shape once added, so undoing the scale before the fill leaves the ellipse
    // as it is.
    cairo_restore(cr);
    cairo_fill(cr);
}

// Leaves the path unfilled for the caller, from the bottom tip up the left lobe to the notch and
// down the right.
void heart(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.4, cy - s * 0.1, cx - s * 0.7, cy - s * 1.1, cx, cy - s * 0.45);
    cairo_curve_to(cr, cx + s * 0.7, cy - s * 1.1, cx + s * 1.4, cy - s * 0.1, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, starting straight up, with the odd ones pulled in to 0.45
        // r for the notches between the points.
        const double a = -kPi / 2 + i * kPi / 5, rr = (i % 2) ? r * 0.45 : r;
        if (i == 0) cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
}

void flower(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + r * 0.55 * std::cos(a), cy + r * 0.55 * std::sin(a), r * 0.42, 0, 2 * kPi);
    }
    cairo_fill(cr);
    // The petals are already filled in the caller's colour; from here the source is yellow, and
    // the middle disc is left as a path for main's closing fill.
    setColor(cr, {1.0, 0.86, 0.35});
    cairo_arc(cr, cx, cy, r * 0.3, 0, 2 * kPi);
}

// A crescent: the disc with an offset disc cut away.
void moon(cairo_t* cr, double cx, double cy, double r) {
    // The clearing must happen in a group: on the picture itself it would cut through the field
    // behind the moon. Popping the group also brings back the normal operator.
    cairo_push_group(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, cx + r * 0.45, cy - r * 0.3, r * 0.8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void leaf(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx - r, cy + r);
    cairo_curve_to(cr, cx - r, cy - r * 0.6, cx + r * 0.2, cy - r, cx + r, cy - r);
    cairo_curve_to(cr, cx + r, cy + r * 0.2, cx + r * 0.6, cy + r, cx - r, cy + r);
    cairo_close_path(cr);
}

// The tip at 1.3 r above and the round end at 0.3 r + r below put the drop's middle on cy.
void drop(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx, cy - r * 1.3);
    cairo_curve_to(cr, cx + r * 0.5, cy - r * 0.5, cx + r, cy, cx + r, cy + r * 0.3);
    cairo_arc(cr, cx, cy + r * 0.3, r, 0, kPi);
    cairo_curve_to(cr, cx - r, cy, cx - r * 0.5, cy - r * 0.5, cx, cy - r * 1.3);
    cairo_close_path(cr);
}

// A disc with eight short rays.
void sun(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r * 0.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, r * 0.14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        cairo_move_to(cr, cx + r * 0.7 * std::cos(a), cy + r * 0.7 * std::sin(a));
        cairo_line_to(cr, cx + r * 1.0 * std::cos(a), cy + r * 1.0 * std::sin(a));
    }
    cairo_stroke(cr);
}

void cloud(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - r * 0.45, cy + r * 0.1, r * 0.42, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 0.1, cy - r * 0.2, r * 0.55, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 0.6, cy + r * 0.15, r * 0.38, 0, 2 * kPi);
    // Fills the gap under the lobes with a flat base; it runs the same way round as the arcs, so
    // overlaps stay filled under the default winding rule.
    cairo_rectangle(cr, cx - r * 0.45, cy + r * 0.1, r * 1.05, r * 0.43);
}

// Three leaves about a short stem.
void clover(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 3; ++i) {
        const double a = -kPi / 2 + i * 2 * kPi / 3;
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + r * 0.45 * std::cos(a), cy + r * 0.45 * std::sin(a), r * 0.4, 0, 2 * kPi);
    }
    cairo_fill(cr);
    cairo_set_line_width(cr, r * 0.12);
    cairo_move_to(cr, cx, cy);
    cairo_curve_to(cr, cx + r * 0.1, cy + r * 0.6, cx + r * 0.3, cy + r * 0.9, cx + r * 0.5, cy + r * 1.1);
    cairo_stroke(cr);
}

// `draw` takes the centre and a size with the shape colour already set, and may either paint for
// itself or leave a path behind.
struct Icon {
    RGB field;
    RGB shape;
    void (*draw)(cairo_t*, double, double, double);
};

// The order gives the file numbers: the heart is profile_icon_1 and the clover profile_icon_9, so
// an insertion renumbers those after it.
const Icon kIcons[] = {
    {{0.96, 0.62, 0.70}, {1, 1, 1}, heart},        {{0.45, 0.62, 0.90}, {1.0, 0.93, 0.55}, star},
    {{0.55, 0.80, 0.62}, {0.95, 0.45, 0.60}, flower}, {{0.22, 0.25, 0.45}, {0.98, 0.92, 0.70}, moon},
    {{0.98, 0.80, 0.45}, {0.35, 0.62, 0.35}, leaf}, {{0.62, 0.52, 0.85}, {0.80, 0.92, 1.0}, drop},
    {{0.55, 0.78, 0.95}, {1.0, 0.82, 0.25}, sun},   {{0.40, 0.55, 0.78}, {1, 1, 1}, cloud},
    {{0.96, 0.93, 0.82}, {0.30, 0.62, 0.32}, clover},
};

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "default_user", 64, 64, drawDefaultUser);
        int n = 1;
        for (const Icon& icon : kIcons) {
            writeBoth(images, "profile_icon_" + std::to_string(n++), 80, 80, [&icon](cairo_t* cr, double w, double h) {
                setColor(cr, icon.field);
                cairo_rectangle(cr, 0, 0, w, h);
                cairo_fill(cr);
                setColor(cr, icon.shape);
                icon.draw(cr, w / 2, h / 2, w * 0.28);
                // Paints the path that heart, star, leaf, drop, cloud and the flower's middle
                // leave; moon, sun and clover end with an empty path, for which this draws
                // nothing.
                cairo_fill(cr);
            });
        }
    });
}
