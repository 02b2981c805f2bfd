// The pictures of the older partner sync's set-up: the two-part female/male chooser, one
// picture per state ("pushpullbutton0" nothing chosen, "1" female, "2" male).
#include "ArtworkSupport.h"

using namespace artwork;

namespace {

const RGB kRose{0.86, 0.29, 0.45};
const RGB kBlue{0.25, 0.47, 0.78};
const RGB kFrame{0.72, 0.72, 0.75};
const RGB kText{0.25, 0.25, 0.28};

// The symbol: a ring with a cross below (female) or an arrow to the upper right (male).
void drawSymbol(cairo_t* cr, double cx, double cy, bool male, const RGB& colour) {
    setColor(cr, colour);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double r = 9;
    // Drops any path left on the context, since cairo_arc would otherwise draw a line from the old
    // point to the ring.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
    if (male) {
        // 0.7071 is the sine and cosine of 45 degrees, so the shaft leaves from the ring's own
        // edge; y grows downwards, hence the minus for up.
        const double d = r * 0.7071;
        cairo_move_to(cr, cx + d, cy - d);
        cairo_line_to(cr, cx + d + 8, cy - d - 8);
        cairo_move_to(cr, cx + d + 1, cy - d - 8);
        cairo_line_to(cr, cx + d + 8, cy - d - 8);
        cairo_line_to(cr, cx + d + 8, cy - d - 1);
    } else {
        cairo_move_to(cr, cx, cy + r);
        cairo_line_to(cr, cx, cy + r + 11);
        cairo_move_to(cr, cx - 5, cy + r + 6);
        cairo_line_to(cr, cx + 5, cy + r + 6);
    }
    cairo_stroke(cr);
}

// `selected` is 0 for none or a half's index plus one, so 1 fills the left half and 2 the right.
void drawChooser(cairo_t* cr, double w, double h, int selected) {
    const double half = w / 2;
    const char* words[] = {"Female", "Male"};
    const RGB colours[] = {kRose, kBlue};
    for (int i = 0; i < 2; ++i) {
        const double x = i * half;
        const bool on = selected == i + 1;
        roundedRect(cr, x + 1.5, 1.5, half - 3, h - 3, 10);
        setColor(cr, on ? colours[i] : RGB{1, 1, 1});
        cairo_fill_preserve(cr);
        setColor(cr, on ? colours[i].darker(0.2) : kFrame);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // The symbols hang unevenly from their ring, so each is shifted to look centred: at h = 56
        // the female one spans y 15 to 44 and the male one about 15.6 to 39.
        drawSymbol(cr, x + 30, h / 2 - (i == 0 ? 4 : -2), i == 1, on ? RGB{1, 1, 1} : colours[i]);
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 17);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, words[i], &extents);
        setColor(cr, on ? RGB{1, 1, 1} : kText);
        // Centres the word's ink in the space from x + 52 to 8 short of the half's end, 80 wide
        // when half is 140; taking the bearings off makes the ink, not the pen origin, sit in the
        // middle.
        cairo_move_to(cr, x + 52 + (half - 60 - extents.width) / 2 - extents.x_bearing,
                      h / 2 - extents.height / 2 - extents.y_bearing);
        cairo_show_text(cr, words[i]);
    }
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        for (int state = 0; state < 3; ++state)
            writeBoth(images, "pushpullbutton" + std::to_string(state), 280, 56,
                      [state](cairo_t* cr, double w, double h) { drawChooser(cr, w, h, state); });
    });
}
