// Draws the application's icon at build time, as the account alert banner shows it.
//
//   menolia_app_icon_art <resource folder>
//
// writes <resource folder>/images/app_icon.png with its "@2x" variant, and app_icon_256.png for
// the desktop.
#include "ArtworkSupport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using namespace artwork;

const RGB kRose{0.91, 0.42, 0.55};
const RGB kDeepRose{0.78, 0.27, 0.42};

// A rose tile with a white crescent and a small flower dot: the app's mark.
void drawIcon(cairo_t* cr, double w, double h) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, kRose.r, kRose.g, kRose.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kDeepRose.r, kDeepRose.g, kDeepRose.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    const double cx = w * 0.5, cy = h * 0.52, r = w * 0.32;
    setColor(cr, {1, 1, 1});
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, kRose);
    cairo_arc(cr, cx + r * 0.38, cy - r * 0.22, r * 0.82, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    for (int petal = 0; petal < 5; ++petal) {
        const double a = -kPi / 2 + petal * 2 * kPi / 5;
        cairo_arc(cr, w * 0.68 + std::cos(a) * w * 0.06, h * 0.36 + std::sin(a) * w * 0.06, w * 0.045, 0, 2 * kPi);
        cairo_fill(cr);
    }
    setColor(cr, {1.0, 0.85, 0.35});
    cairo_arc(cr, w * 0.68, h * 0.36, w * 0.035, 0, 2 * kPi);
    cairo_fill(cr);
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "app_icon", 60, 60, drawIcon);
        // The desktop's icon of the installed program.
        writePicture(images / "app_icon_256.png", 256, 256, 1, drawIcon);
    });
}
