// Draws the reminder screens' pictures at build time.
//
//   menolia_reminder_art <resource folder>
//
// writes <resource folder>/images/checkmark.png and its "@2x" variant: the mark of a chosen
// reminder row, a blue tick drawn from two strokes.

#include <cairo.h>

#include "ArtworkSupport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

void drawCheckmark(cairo_t* cr, double w, double h) {
    cairo_set_line_width(cr, w * 0.13);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, w * 0.14, h * 0.54);
    cairo_line_to(cr, w * 0.40, h * 0.80);
    cairo_line_to(cr, w * 0.88, h * 0.20);
    setColor(cr, {0.0, 122 / 255.0, 1.0});
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "checkmark", 20, 20, drawCheckmark);
    });
}
