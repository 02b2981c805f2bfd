// Draws the partner messages screen's pictures at build time: the profile button of its bar,
// and the composer's add-photo and remove-photo controls.
//
//   menolia_messages_art <resource folder>
//
// writes <resource folder>/images/profile-top.png, messages_add_photo.png and
// messages_remove_photo.png, each with its "@2x" variant.
#include "ArtworkSupport.h"

namespace {

using namespace artwork;

// A white head and shoulders with a small pencil beside them: the user's own profile.
void drawProfileTop(cairo_t* cr, double w, double h) {
    setColor(cr, {1, 1, 1});
    cairo_arc(cr, w * 0.36, h * 0.30, h * 0.22, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, w * 0.36, h * 1.0);
    cairo_scale(cr, w * 0.30, h * 0.42);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.74, h * 0.78);
    cairo_line_to(cr, w * 0.94, h * 0.30);
    cairo_stroke(cr);
}

// A grey camera with a plus: attach a photo.
void drawAddPhoto(cairo_t* cr, double w, double h) {
    const RGB grey{0.45, 0.50, 0.58};
    setColor(cr, grey);
    roundedRect(cr, w * 0.12, h * 0.30, w * 0.76, h * 0.50, 4);
    cairo_fill(cr);
    roundedRect(cr, w * 0.36, h * 0.22, w * 0.28, h * 0.12, 2);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    cairo_arc(cr, w * 0.5, h * 0.55, w * 0.15, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, grey);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, w * 0.5, h * 0.47);
    cairo_line_to(cr, w * 0.5, h * 0.63);
    cairo_move_to(cr, w * 0.42, h * 0.55);
    cairo_line_to(cr, w * 0.58, h * 0.55);
    cairo_stroke(cr);
}

// A dark disc with a white cross: take the attached photo off.
void drawRemovePhoto(cairo_t* cr, double w, double h) {
    setColor(cr, {0.15, 0.15, 0.18}, 0.85);
    cairo_arc(cr, w / 2, h / 2, w / 2 - 0.5, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.32, h * 0.32);
    cairo_line_to(cr, w * 0.68, h * 0.68);
    cairo_move_to(cr, w * 0.68, h * 0.32);
    cairo_line_to(cr, w * 0.32, h * 0.68);
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv) {
    return drawPictures(argc, argv, [](const fs::path& images) {
        writeBoth(images, "profile-top", 30, 21, drawProfileTop);
        writeBoth(images, "messages_add_photo", 34, 34, drawAddPhoto);
        writeBoth(images, "messages_remove_photo", 20, 20, drawRemovePhoto);
    });
}
