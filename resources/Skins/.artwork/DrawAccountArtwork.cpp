// Draws the account screens' pictures at build time: the five scenes of the restore-from-mail
// instructions and the picture over the first-run screen.
//
//   menolia_account_art <resource folder>
//
// writes <resource folder>/images/01restore.png .. 05restore.png and get_started_art.png, each
// with its "@2x" variant.
#include "ArtworkSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

// Colour components run from 0 to 1, the range cairo expects; the gradient in drawGetStarted hands
// the r, g and b fields to cairo directly.
const RGB kRose{0.91, 0.42, 0.55};
const RGB kDeepRose{0.78, 0.27, 0.42};
const RGB kBlue{0.0, 0.478, 1.0};
const RGB kInk{0.20, 0.20, 0.24};
const RGB kGrey{0.62, 0.62, 0.66};
const RGB kLine{0.86, 0.86, 0.88};
const RGB kBar{0.97, 0.97, 0.98};
const RGB kGreen{0.30, 0.72, 0.42};

// The y is the text's baseline, not its top. The x is the left start, or the middle of the text
// when centred is set.
void text(cairo_t* cr, double x, double y, double size, const RGB& color, const std::string& s, bool bold = false,
          bool centred = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Face and size must be set before the measuring below, because cairo computes the extents
    // from the current font.
    cairo_set_font_size(cr, size);
    if (centred) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.c_str(), &e);
        // Centres the visible ink, not the advance width. With width 20, x_bearing 1 and x 78, the
        // start moves to 67, so the ink runs from 68 to 88.
        x -= e.width / 2 + e.x_bearing;
    }
    setColor(cr, color);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

void hline(cairo_t* cr, double x0, double x1, double y) {
    setColor(cr, kLine);
    cairo_set_line_width(cr, 0.75);
    // Half the line width is added so that the stroke's upper edge lies on y: a rule at y 66
    // covers 66 to 66.75.
    cairo_move_to(cr, x0, y + 0.375);
    cairo_line_to(cr, x1, y + 0.375);
    cairo_stroke(cr);
}

// Grey text lines standing for a paragraph.
void textLines(cairo_t* cr, double x, double y, double w, int lines, double gap = 7) {
    setColor(cr, kLine.darker(0.05));
    for (int i = 0; i < lines; ++i) {
        // The last line is cut to 60% as a paragraph's end. The others cycle through 85%, 92.5%
        // and 100% of w, since (i * 7) % 3 gives 0, 1, 2, 0 and so on. A single line counts as the
        // last one.
        const double len = (i == lines - 1) ? w * 0.6 : w * (0.85 + 0.15 * ((i * 7) % 3) / 2.0);
        roundedRect(cr, x, y + i * gap, len, 3, 1.5);
        cairo_fill(cr);
    }
}

// A fingertip touching a point: a soft ring.
void touch(cairo_t* cr, double x, double y) {
    setColor(cr, kRose, 0.25);
    cairo_arc(cr, x, y, 13, 0, 2 * kPi);
    // Filling also clears the path. A preceding text call leaves a current point, and without this
    // the ring's stroke would include a line from that text to the circle.
    cairo_fill(cr);
    setColor(cr, kRose, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, x, y, 13, 0, 2 * kPi);
    cairo_stroke(cr);
}

// The phone around a scene; returns the screen's rectangle through the arguments.
struct Screen {
    // Measured in the picture's own coordinates, so the scenes add x and y to their offsets.
    double x, y, w, h;
};

// Scenes call this first, because the body and the white screen are opaque and would cover earlier
// drawing.
Screen phone(cairo_t* cr, double w, double h) {
    roundedRect(cr, 2, 2, w - 4, h - 4, 22);
    setColor(cr, kInk);
    cairo_fill(cr);
    setColor(cr, kInk.lighter(0.3));
    roundedRect(cr, w / 2 - 18, 16, 36, 4, 2);
    cairo_fill(cr);
    // The button spans h - 32 to h - 12, so its top just touches the screen's lower edge.
    cairo_arc(cr, w / 2, h - 22, 10, 0, 2 * kPi);
    setColor(cr, kInk.lighter(0.15));
    cairo_fill(cr);
    // Leaves 10 at each side and 32 above and below: a 156 x 325 picture gets a screen at 10, 32
    // of 136 x 261.
    const Screen s{10, 32, w - 20, h - 64};
    cairo_rectangle(cr, s.x, s.y, s.w, s.h);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    // Status bar.
    setColor(cr, kInk);
    text(cr, s.x + 4, s.y + 8, 6, kInk, "9:41", true);
    roundedRect(cr, s.x + s.w - 16, s.y + 3, 12, 5, 1);
    cairo_set_line_width(cr, 0.75);
    cairo_stroke(cr);
    return s;
}

// A navigation bar with a title.
void bar(cairo_t* cr, const Screen& s, const std::string& title, const RGB& tint = kBar, const RGB& ink = kInk) {
    // The first 10 points belong to the status bar, and the bar ends 34 below the screen's top, so
    // scene content has to start lower than that.
    cairo_rectangle(cr, s.x, s.y + 10, s.w, 24);
    setColor(cr, tint);
    cairo_fill(cr);
    hline(cr, s.x, s.x + s.w, s.y + 34);
    text(cr, s.x + s.w / 2, s.y + 26, 9, ink, title, true, true);
}

// 1: the inbox, the backup mail on top.
void drawInbox(cairo_t* cr, double w, double h) {
    const Screen s = phone(cr, w, h);
    bar(cr, s, "Inbox");
    const char* senders[] = {"Me", "Anna", "News", "Shop", "Club"};
    for (int i = 0; i < 5; ++i) {
        // Rows repeat every 46 points but are 45 high, which leaves room for the rule between
        // them. The first starts at 68 and has its rule at 113; the second starts at 114.
        const double y = s.y + 36 + i * 46;
        if (i == 0) {
            cairo_rectangle(cr, s.x, y, s.w, 45);
            setColor(cr, kBlue, 0.12);
            cairo_fill(cr);
            setColor(cr, kBlue);
            cairo_arc(cr, s.x + 6, y + 10, 2.5, 0, 2 * kPi);
            cairo_fill(cr);
        }
        text(cr, s.x + 12, y + 13, 8, kInk, senders[i], true);
        text(cr, s.x + 12, y + 24, 7, i == 0 ? kInk : kGrey, i == 0 ? "Menolia Backup" : "Hello there");
        textLines(cr, s.x + 12, y + 30, s.w - 24, 2, 6);
        hline(cr, s.x + 12, s.x + s.w, y + 45);
    }
    // Lands inside the first row: with the screen at y 32 the ring covers 79 to 105, and the row
    // 68 to 113.
    touch(cr, s.x + s.w * 0.6, s.y + 60);
}

// 2: the backup mail, its attachment row at the bottom.
void drawMessage(cairo_t* cr, double w, double h) {
    const Screen s = phone(cr, w, h);
    bar(cr, s, "Message");
    text(cr, s.x + 8, s.y + 50, 7, kGrey, "From: Me");
    text(cr, s.x + 8, s.y + 64, 8, kInk, "Menolia Backup", true);
    hline(cr, s.x + 8, s.x + s.w - 8, s.y + 72);
    textLines(cr, s.x + 8, s.y + 82, s.w - 16, 9);
    // The row is placed from the screen's bottom edge, and at 40 high it ends 22 points above it.
    const double ay = s.y + s.h - 62;
    roundedRect(cr, s.x + 8, ay, s.w - 16, 40, 6);
    setColor(cr, kBar.darker(0.04));
    cairo_fill(cr);
    roundedRect(cr, s.x + 14, ay + 7, 20, 26, 3);
    setColor(cr, kRose);
    cairo_fill(cr);
    text(cr, s.x + 24, ay + 24, 7, {1, 1, 1}, "DB", true, true);
    text(cr, s.x + 40, ay + 17, 6.5, kInk, "menolia_date", true);
    text(cr, s.x + 40, ay + 28, 6.5, kGrey, ".backup");
    touch(cr, s.x + s.w * 0.86, ay + 20);
}

// 3: the attachment's sheet with "Open in Menolia".
void drawOpenIn(cairo_t* cr, double w, double h) {
    const Screen s = phone(cr, w, h);
    bar(cr, s, "Message");
    textLines(cr, s.x + 8, s.y + 48, s.w - 16, 10);
    // The veil goes over the finished message and before the sheet, so the mail is dimmed while
    // the sheet stays bright. It covers the screen only, not the phone's body.
    cairo_rectangle(cr, s.x, s.y, s.w, s.h);
    setColor(cr, {0, 0, 0}, 0.35);
    cairo_fill(cr);
    // The two panels hang from this line: the upper is 68 high, then comes a gap of 6, then Cancel
    // at 26. That totals 100 and leaves 12 below.
    const double sy = s.y + s.h - 112;
    roundedRect(cr, s.x + 6, sy, s.w - 12, 68, 10);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    roundedRect(cr, s.x + 14, sy + 10, 26, 26, 6);
    setColor(cr, kRose);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    // The centre is that of the tile: 14 + 26 / 2 = 27 across and 10 + 26 / 2 = 23 down.
    cairo_arc(cr, s.x + 27, sy + 23, 7, 0, 2 * kPi);
    cairo_fill(cr);
    text(cr, s.x + 46, sy + 22, 6.5, kInk, "Open in", false);
    text(cr, s.x + 46, sy + 31, 7.5, kBlue, "Menolia", true);
    hline(cr, s.x + 6, s.x + s.w - 6, sy + 44);
    text(cr, s.x + s.w / 2, sy + 59, 7, kGrey, "More...", false, true);
    roundedRect(cr, s.x + 6, sy + 74, s.w - 12, 26, 10);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    text(cr, s.x + s.w / 2, sy + 91, 8, kBlue, "Cancel", true, true);
    touch(cr, s.x + 30, sy + 26);
}

// 4: the application asks to restore.
void drawRestoreAlert(cairo_t* cr, double w, double h) {
    const Screen s = phone(cr, w, h);
    bar(cr, s, "Menolia", kRose, {1, 1, 1});
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            // Seven columns share the screen's width: 136 / 7 is about 19.4, of which 4 is left as
            // the gap between cells.
            const double cw = s.w / 7;
            roundedRect(cr, s.x + c * cw + 2, s.y + 44 + r * 26, cw - 4, 22, 3);
            setColor(cr, (r == 1 && c > 1 && c < 6) ? kRose.lighter(0.5) : kLine.lighter(0.4));
            cairo_fill(cr);
        }
    cairo_rectangle(cr, s.x, s.y, s.w, s.h);
    setColor(cr, {0, 0, 0}, 0.35);
    cairo_fill(cr);
    // Subtracting 45, half of the card's height of 90, centres it vertically on the screen.
    const double ax = s.x + 12, ay = s.y + s.h / 2 - 45, aw = s.w - 24;
    roundedRect(cr, ax, ay, aw, 90, 9);
    setColor(cr, {0.98, 0.98, 0.98});
    cairo_fill(cr);
    text(cr, ax + aw / 2, ay + 18, 8, kInk, "Restore From Email", true, true);
    textLines(cr, ax + 12, ay + 28, aw - 24, 3, 6);
    hline(cr, ax, ax + aw, ay + 56);
    setColor(cr, kLine);
    // The divider is stroked with the 0.75 width that hline left in the context, so it matches the
    // rule above it.
    cairo_move_to(cr, ax + aw / 2, ay + 56);
    cairo_line_to(cr, ax + aw / 2, ay + 90);
    cairo_stroke(cr);
    // The divider halves the card, so the labels are centred at a quarter and three quarters of
    // its width.
    text(cr, ax + aw / 4, ay + 77, 8, kBlue, "Cancel", false, true);
    text(cr, ax + aw * 3 / 4, ay + 77, 8, kBlue, "Restore", true, true);
    touch(cr, ax + aw * 3 / 4, ay + 74);
}

// 5: the data is back; a large check over the calendar.
void drawRestored(cairo_t* cr, double w, double h) {
    const Screen s = phone(cr, w, h);
    bar(cr, s, "Menolia", kRose, {1, 1, 1});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) {
            const double cw = s.w / 7;
            roundedRect(cr, s.x + c * cw + 2, s.y + 44 + r * 26, cw - 4, 22, 3);
            // Counting cells from 0 along the rows, the marked runs are 9 to 12 and 35 to 38, so
            // their starts lie 26 cells apart.
            const bool period = (r == 1 && c > 1 && c < 6) || (r == 5 && c < 4);
            setColor(cr, period ? kRose.lighter(0.35) : kLine.lighter(0.4));
            cairo_fill(cr);
        }
    // The disc's top is 191 below the screen's top and the last row ends at 196, so they overlap
    // and the disc must be drawn after the cells.
    const double cx = s.x + s.w / 2, cy = s.y + s.h - 48;
    setColor(cr, kGreen);
    cairo_arc(cr, cx, cy, 22, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, cx - 10, cy + 1);
    cairo_line_to(cr, cx - 3, cy + 8);
    cairo_line_to(cr, cx + 11, cy - 8);
    cairo_stroke(cr);
}

// The first-run picture: a soft rose field with the app's mark, a calendar card and a few
// floating flowers.
void drawGetStarted(cairo_t* cr, double w, double h) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, kRose.r, kRose.g, kRose.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kDeepRose.r, kDeepRose.g, kDeepRose.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    // Only drops this function's reference; the context holds its own for as long as the pattern
    // is its source.
    cairo_pattern_destroy(fill);
    // Large soft circles.
    const double circles[][3] = {{0.1, 0.2, 0.22}, {0.92, 0.1, 0.18}, {0.85, 0.85, 0.26}, {0.2, 0.95, 0.16}};
    for (const auto& c : circles) {
        setColor(cr, {1, 1, 1}, 0.08);
        // Each entry is x, y and radius. The radius scales with the width alone, so the shape
        // stays a circle: 0.22 of 375 is 82.5.
        cairo_arc(cr, c[0] * w, c[1] * h, c[2] * w, 0, 2 * kPi);
        cairo_fill(cr);
    }
    // A calendar card, slightly turned.
    cairo_save(cr);
    // From here to the restore, coordinates are relative to the card's centre, hence the -cw / 2
    // and -ch / 2 offsets. The negative angle, about 3.4 degrees, turns the card anticlockwise.
    cairo_translate(cr, w * 0.5, h * 0.56);
    cairo_rotate(cr, -0.06);
    const double cw = w * 0.56, ch = h * 0.5;
    roundedRect(cr, -cw / 2 + 4, -ch / 2 + 6, cw, ch, 14);
    setColor(cr, {0, 0, 0}, 0.12);
    cairo_fill(cr);
    roundedRect(cr, -cw / 2, -ch / 2, cw, ch, 14);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    // This strip spans 14 to 30 below the card's top, which takes in the band from 16 on where the
    // header's shape rounds its lower corners.
    cairo_rectangle(cr, -cw / 2, -ch / 2 + 14, cw, 16);
    roundedRect(cr, -cw / 2, -ch / 2, cw, 30, 14);
    setColor(cr, kDeepRose.lighter(0.1));
    cairo_fill(cr);
    // Keeps a margin of 10 on both sides: at a width of 375 the card is 210 wide and a cell (210 -
    // 20) / 7, about 27.1.
    const double cell = (cw - 20) / 7;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c) {
            const bool period = (r == 1 && c >= 2 && c <= 5);
            const bool fertile = (r == 3 && c >= 1 && c <= 4);
            roundedRect(cr, -cw / 2 + 10 + c * cell + 1.5, -ch / 2 + 40 + r * (cell * 0.85), cell - 3, cell * 0.85 - 3, 3);
            setColor(cr, period ? kRose : fertile ? RGB{0.55, 0.78, 0.92} : kLine.lighter(0.3));
            cairo_fill(cr);
        }
    // Ends the shift and the turn; without it the mark and the flowers would be placed relative to
    // the tilted card.
    cairo_restore(cr);
    // The app's mark: a white disc with a rose crescent.
    const double mx = w * 0.78, my = h * 0.24, mr = w * 0.09;
    setColor(cr, {1, 1, 1});
    cairo_arc(cr, mx, my, mr, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, kRose);
    // Covers most of the white disc from the upper right, leaving the crescent at the lower left,
    // at its thickest about 0.62 of mr.
    cairo_arc(cr, mx + mr * 0.38, my - mr * 0.22, mr * 0.82, 0, 2 * kPi);
    cairo_fill(cr);
    // Flowers.
    const double flowers[][3] = {{0.16, 0.3, 0.035}, {0.24, 0.78, 0.028}, {0.86, 0.7, 0.03}};
    for (const auto& f : flowers) {
        const double fx = f[0] * w, fy = f[1] * h, fr = f[2] * w;
        setColor(cr, {1, 1, 1}, 0.9);
        for (int petal = 0; petal < 5; ++petal) {
            // Starts at the top, since y grows downwards, and steps by 72 degrees.
            const double a = -kPi / 2 + petal * 2 * kPi / 5;
            cairo_arc(cr, fx + std::cos(a) * fr, fy + std::sin(a) * fr, fr * 0.7, 0, 2 * kPi);
            // Each petal is filled by itself; otherwise the next arc would be joined to this one
            // by a line.
            cairo_fill(cr);
        }
        setColor(cr, {1.0, 0.85, 0.35});
        // Petals reach inwards only to 0.3 of fr from the centre, so this disc of 0.55 closes the
        // hole and has to come last.
        cairo_arc(cr, fx, fy, fr * 0.55, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        // The order here decides the file numbers, and the loop's count of 5 must match it.
        const Draw scenes[] = {drawInbox, drawMessage, drawOpenIn, drawRestoreAlert, drawRestored};
        for (int i = 0; i < 5; ++i) {
            char name[16];
            // The index 0 gives "01restore", which with its terminator takes 10 of the 16 bytes.
            std::snprintf(name, sizeof name, "%02drestore", i + 1);
            // The scenes use many fixed offsets and font sizes, so a different size here means
            // checking their layouts again.
            writeBoth(images, name, 156, 325, scenes[i]);
        }
        writeBoth(images, "get_started_art", 375, 320, drawGetStarted);
    });
}
