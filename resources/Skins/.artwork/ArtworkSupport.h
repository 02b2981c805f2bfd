// What the build-time picture programs share: colours and writing a picture at both scales.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>

namespace artwork {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct RGB {
    double r, g, b;
    RGB mix(const RGB& o, double t) const { return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t}; }
    RGB lighter(double t) const { return mix({1, 1, 1}, t); }
    RGB darker(double t) const { return mix({0, 0, 0}, t); }
};

using Draw = std::function<void(cairo_t*, double w, double h)>;

// Set when a picture could not be written; the program then fails the build.
inline bool failed = false;

// Writes one picture at a scale, through a temporary file so that no half-written picture is
// ever left under the real name.
inline void writePicture(const fs::path& path, double w, double h, double scale, const Draw& draw) {
    const int pw = static_cast<int>(std::ceil(w * scale)), ph = static_cast<int>(std::ceil(h * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw(cr, w, h);
    cairo_destroy(cr);
    fs::path temporary = path;
    temporary += ".part";
    if (cairo_surface_write_to_png(surface, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        failed = true;
    } else {
        std::error_code ec;
        fs::rename(temporary, path, ec);
        if (ec) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), ec.message().c_str());
            failed = true;
        }
    }
    cairo_surface_destroy(surface);
}

// "<name>.png" and "<name>@2x.png".
inline void writeBoth(const fs::path& folder, const std::string& name, double w, double h, const Draw& draw) {
    writePicture(folder / (name + ".png"), w, h, 1, draw);
    writePicture(folder / (name + "@2x.png"), w, h, 2, draw);
}

inline void setColor(cairo_t* cr, const RGB& c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A rounded rectangle as a new sub-path; the radius never exceeds half the shorter side.
inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A picture program's main: with the resource folder as its one argument, makes the pictures
// folder (and the given subfolders) and runs the drawing into it. Exit 2 on a bad call, 1 when
// a folder or a picture could not be written.
inline int drawPictures(int argc, char** argv, const std::function<void(const fs::path& images)>& draw,
                        std::initializer_list<const char*> subfolders = {}) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    const fs::path images = fs::path(argv[1]) / "images";
    std::error_code ec;
    fs::create_directories(images, ec);
    for (const char* sub : subfolders)
        if (!ec) fs::create_directories(images / sub, ec);
    if (ec) {
        std::fprintf(stderr, "cannot make the picture folders under %s: %s\n", images.c_str(), ec.message().c_str());
        return 1;
    }
    draw(images);
    return failed ? 1 : 0;
}

} // namespace artwork
