#pragma once
#include <string>

namespace gfx {

// An sRGB colour with components from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Color&) const = default;

    // Components as red, green, blue of 255.
    static Color rgb(double r, double g, double b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
    // A grey level from 0 (black) to 1 (white).
    static Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }

    static Color black() { return white(0); }
    static Color whiteColor() { return white(1); }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellow() { return {1, 1, 0, 1}; }
    static Color orange() { return {1, 0.5, 0, 1}; }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color darkGray() { return white(1.0 / 3.0); }
    // The toolkit's standard tint of buttons and links.
    static Color tint() { return rgb(0, 122, 255); }
    // Background of grouped tables.
    static Color groupTableBackground() { return rgb(239, 239, 244); }

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    // "#RRGGBB", with "/alpha" when not opaque; used by the driver's dump.
    std::string describe() const;
};

} // namespace gfx
