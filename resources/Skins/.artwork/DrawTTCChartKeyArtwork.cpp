// Draws the TTC chart key's pictures at build time from the marks file the chart page draws
// with, so that each picture shows its mark as the chart does.
//
//   menolia_ttc_chartkey_art <resource folder> <marks file>
//
// writes <resource folder>/images/ttc_chartkey_crosshairs.png, _movedcrosshairs, _periodspotting,
// _fertile, _sex and _AI with their "@2x" variants.
#include "ArtworkSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using namespace artwork;
using nlohmann::json;

// The drawings below mix these bounds with fixed coordinates, such as readings at x 5 to 35 and y
// 8 to 23, so a new size means moving those numbers too.
constexpr double kWidth = 40, kHeight = 30;

// Turns "#RRGGBB" into channels from 0 to 1: "#FF8000" gives 1.0, about 0.5 and 0. A value that is
// no string, or not seven characters starting with "#", comes out black, because the number stays
// 0.
RGB color(const json& text) {
    const std::string hex = text.is_string() ? text.get<std::string>() : "#000000";
    unsigned value = 0;
    if (hex.size() == 7 && hex[0] == '#') std::sscanf(hex.c_str() + 1, "%x", &value);
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// Draws the path the caller has just built, then leaves it empty, as cairo_stroke does, so the
// next line starts afresh. A style without a width gets 1.
void stroke(cairo_t* cr, const json& style) {
    setColor(cr, color(style["color"]));
    cairo_set_line_width(cr, style.value("width", 1.0));
    std::vector<double> dashes;
    if (style.contains("dash"))
        for (const json& d : style["dash"]) dashes.push_back(d.get<double>());
    // Set on each call, even with no dashes: an empty list turns dashing off, so a solid style
    // does not inherit the dashes of an earlier stroke.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_stroke(cr);
}

// A mark's path, in units of its size around (x, y), filled in its colour.
void path(cairo_t* cr, const json& mark, double x, double y) {
    // The marks file's size is enlarged for the picture. The default 9 becomes 14.4, so a path
    // point at 0.5 lies 7.2 to the right of x.
    const double size = mark.value("size", 9.0) * 1.6;
    // Each entry is an array with the operation first and its coordinates after it, as in ["M", x,
    // y]; "C" takes three points, hence indexes up to 6. An operation not listed here is skipped.
    for (const json& c : mark["path"]) {
        const std::string op = c[0].get<std::string>();
        auto px = [&](int i) { return x + c[static_cast<std::size_t>(i)].get<double>() * size; };
        auto py = [&](int i) { return y + c[static_cast<std::size_t>(i)].get<double>() * size; };
        if (op == "M") cairo_move_to(cr, px(1), py(2));
        else if (op == "L") cairo_line_to(cr, px(1), py(2));
        else if (op == "C") cairo_curve_to(cr, px(1), py(2), px(3), py(4), px(5), py(6));
        else if (op == "Z") cairo_close_path(cr);
    }
    // Filled once after the whole path is gathered, so that its closed parts count as one shape
    // under cairo's fill rule.
    setColor(cr, color(mark["color"]));
    cairo_fill(cr);
}

// Crosshairs over a few readings: low ones, then higher ones past the vertical line.
void crosshairs(cairo_t* cr, const json& marks, const json& style) {
    // Cairo's y grows downwards, so 20 to 23 are the low readings and 8 to 10 the high ones; the
    // horizontal line at 16 runs between the two groups.
    const double ys[] = {21, 23, 20, 22, 10, 8, 9};
    setColor(cr, color(marks["curve"]["color"]));
    cairo_set_line_width(cr, marks["curve"].value("width", 2.0));
    for (int i = 0; i < 7; ++i) {
        const double x = 5 + i * 5;
        if (i) cairo_line_to(cr, x, ys[i]);
        else cairo_move_to(cr, x, ys[i]);
    }
    cairo_stroke(cr);
    for (int i = 0; i < 7; ++i) {
        // The fill in each round empties the path, so the next circle starts without a line
        // joining it to the last one. The dots come after the curve and cover it at each reading.
        cairo_arc(cr, 5 + i * 5, ys[i], 2, 0, 2 * kPi);
        setColor(cr, color(marks["reading"]["color"]));
        cairo_fill(cr);
    }
    cairo_move_to(cr, 1, 16);
    cairo_line_to(cr, kWidth - 1, 16);
    stroke(cr, style);
    // Halfway between the fourth reading at x = 20 and the fifth at x = 25, where the readings
    // rise.
    cairo_move_to(cr, 22.5, 2);
    cairo_line_to(cr, 22.5, kHeight - 2);
    stroke(cr, style);
}

void band(cairo_t* cr, const json& style) {
    setColor(cr, color(style["color"]));
    // Centred in the picture: from 10 to 30 of the 40 across, with a margin of 2 above and below.
    cairo_rectangle(cr, 10, 2, 20, kHeight - 4);
    cairo_fill(cr);
}

// The marks file is a script that assigns an object, not bare JSON, so the text between the
// assignment and the last semicolon is cut out and parsed. Another statement after the object
// would be taken in with it and make the parse fail.
json readMarks(const char* file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const std::string start = "var TTC_CHART_MARKS = ";
    const auto from = source.find(start);
    const auto to = source.rfind(';');
    // A file that cannot be opened gives empty text and ends here with a null value. The searched
    // text holds no semicolon, so one found after its start also lies past its end, and the length
    // below cannot go under zero.
    if (from == std::string::npos || to == std::string::npos || to < from) return json();
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing. Neither
    // that nor null is an object, so the one test in main catches both.
    return json::parse(source.substr(from + start.size(), to - from - start.size()), nullptr, false);
}

} // namespace

// Ends with 2 for a wrong call and 1 for unreadable marks, before any picture is drawn; otherwise
// the result of drawPictures is the exit code.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <marks file>\n", argv[0]);
        return 2;
    }
    const json marks = readMarks(argv[2]);
    if (!marks.is_object()) {
        std::fprintf(stderr, "cannot read the marks in %s\n", argv[2]);
        return 1;
    }
    // drawPictures gets only the program name and the resource folder; the marks file has been
    // read by now and is left out.
    char* args[] = {argv[0], argv[1]};
    return drawPictures(2, args, [&](const fs::path& images) {
        writeBoth(images, "ttc_chartkey_crosshairs", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { crosshairs(cr, marks, marks["crosshairs"]); });
        // The same drawing as the plain crosshairs; only the line style taken from the marks
        // differs.
        writeBoth(images, "ttc_chartkey_movedcrosshairs", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { crosshairs(cr, marks, marks["moved"]); });
        writeBoth(images, "ttc_chartkey_periodspotting", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { band(cr, marks["period"]); });
        writeBoth(images, "ttc_chartkey_fertile", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { band(cr, marks["fertile"]); });
        writeBoth(images, "ttc_chartkey_sex", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { path(cr, marks["sex"], kWidth / 2, kHeight / 2); });
        writeBoth(images, "ttc_chartkey_AI", kWidth, kHeight,
                  [&](cairo_t* cr, double, double) { path(cr, marks["ai"], kWidth / 2, kHeight / 2); });
    });
}
