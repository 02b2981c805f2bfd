// Draws the message bubble's pictures at build time: the nine pieces of the bubble frame in
// grey (the user's own messages) and in blue (other users'), the helpful thumb and the
// backgrounds of the bubble's action buttons.
//
//   menolia_chat_art <resource folder>
//
// writes into <resource folder>/images, each with its "@2x" variant:
//   chat_graybubble_<piece>.png and chat_bluebubble_<piece>.png for the pieces topleft,
//   topmiddle, topright, left, middle, right, bottomleft, bottommiddle, bottomright;
//   thumbsup.png; Btn_ChatOptions_unpressed.png, Btn_ChatOptions_pressed.png;
//   yesbutton_unpressed.png, yesbutton_pressed.png.
#include "ArtworkSupport.h"

#include <string>

namespace {

using namespace artwork;

// Every piece is one cell of a 3 x 3 grid of 23 x 19 cells; the bubble is drawn whole over the
// grid and each cell cut out of it. The corners and the tail lie inside the outer cells, so the
// middle row and column are the same all along and stretch without showing it.
constexpr double kCellW = 23, kCellH = 19;
constexpr double kLeft = 7;     // where the bubble's body starts; the tail reaches to 0
constexpr double kRadius = 9;

struct Bubble {
    RGB fill;
    RGB edge;
};

void drawBubble(cairo_t* cr, const Bubble& b) {
    const double w = kCellW * 3, h = kCellH * 3;
    const double x = kLeft + 0.5, y = 0.5, bw = w - kLeft - 1.5, bh = h - 1;
    auto outline = [&] {
        cairo_new_path(cr);
        cairo_arc(cr, x + bw - kRadius, y + kRadius, kRadius, -kPi / 2, 0);
        cairo_arc(cr, x + bw - kRadius, y + bh - kRadius, kRadius, 0, kPi / 2);
        cairo_arc(cr, x + kRadius, y + bh - kRadius, kRadius, kPi / 2, kPi);
        // The tail pointing at the avatar, on the left edge of the top cell.
        cairo_line_to(cr, x, 15);
        cairo_line_to(cr, 0.5, 11);
        cairo_line_to(cr, x, 8);
        cairo_arc(cr, x + kRadius, y + kRadius, kRadius, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
    };
    // A soft shadow one point below.
    cairo_save(cr);
    cairo_translate(cr, 0, 1);
    outline();
    setColor(cr, {0, 0, 0}, 0.08);
    cairo_fill(cr);
    cairo_restore(cr);
    outline();
    setColor(cr, b.fill);
    cairo_fill_preserve(cr);
    setColor(cr, b.edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Thumb up: a rounded fist with a raised thumb, in the helpful green.
void drawThumb(cairo_t* cr, double w, double h) {
    setColor(cr, {0.22, 0.62, 0.36});
    roundedRect(cr, w * 0.05, h * 0.45, w * 0.22, h * 0.5, w * 0.04);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.34, h * 0.45);
    cairo_line_to(cr, w * 0.5, h * 0.08);
    cairo_curve_to(cr, w * 0.62, h * 0.02, w * 0.72, h * 0.12, w * 0.66, h * 0.38);
    cairo_line_to(cr, w * 0.88, h * 0.38);
    cairo_curve_to(cr, w * 1.0, h * 0.40, w * 0.98, h * 0.55, w * 0.9, h * 0.58);
    cairo_curve_to(cr, w * 0.98, h * 0.66, w * 0.94, h * 0.78, w * 0.86, h * 0.78);
    cairo_curve_to(cr, w * 0.92, h * 0.88, w * 0.86, h * 0.96, w * 0.78, h * 0.95);
    cairo_line_to(cr, w * 0.34, h * 0.95);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A button face: a rounded body shaded from top to bottom with a light line along its top.
void drawButton(cairo_t* cr, double w, double h, const RGB& base) {
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    const RGB top = base.lighter(0.18), bottom = base.darker(0.12);
    cairo_pattern_add_color_stop_rgb(shade, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, bottom.r, bottom.g, bottom.b);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    setColor(cr, base.darker(0.3));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    setColor(cr, {1, 1, 1}, 0.25);
    cairo_move_to(cr, 5, 1.5);
    cairo_line_to(cr, w - 5, 1.5);
    cairo_stroke(cr);
}

const char* const kPieces[9] = {"topleft",    "topmiddle", "topright",     "left",       "middle",
                                "right",      "bottomleft", "bottommiddle", "bottomright"};

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        const struct {
            const char* prefix;
            Bubble bubble;
        } sets[] = {
            {"chat_graybubble_", {{0.99, 0.99, 0.99}, {0.74, 0.75, 0.78}}},
            {"chat_bluebubble_", {{0.80, 0.89, 0.98}, {0.52, 0.67, 0.86}}},
        };
        for (const auto& set : sets) {
            for (int i = 0; i < 9; ++i) {
                const double dx = (i % 3) * kCellW, dy = (i / 3) * kCellH;
                writeBoth(images, std::string(set.prefix) + kPieces[i], kCellW, kCellH,
                          [&set, dx, dy](cairo_t* cr, double, double) {
                              cairo_translate(cr, -dx, -dy);
                              drawBubble(cr, set.bubble);
                          });
            }
        }
        writeBoth(images, "thumbsup", 10, 10, drawThumb);
        const RGB slate{0.36, 0.47, 0.62}, green{0.30, 0.58, 0.40};
        writeBoth(images, "Btn_ChatOptions_unpressed", 73, 22,
                  [&](cairo_t* cr, double w, double h) { drawButton(cr, w, h, slate); });
        writeBoth(images, "Btn_ChatOptions_pressed", 73, 22,
                  [&](cairo_t* cr, double w, double h) { drawButton(cr, w, h, slate.darker(0.3)); });
        writeBoth(images, "yesbutton_unpressed", 38, 22,
                  [&](cairo_t* cr, double w, double h) { drawButton(cr, w, h, green); });
        writeBoth(images, "yesbutton_pressed", 38, 22,
                  [&](cairo_t* cr, double w, double h) { drawButton(cr, w, h, green.darker(0.3)); });
    });
}
