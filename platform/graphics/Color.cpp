/*
 * Formats a colour as hex text, each channel clamped to 0..1 and rounded: 0.5 gives 127.5, rounds
 * to 128 and reads 80.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx {

std::string Color::describe() const {
    auto c = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[40];
    if (alpha >= 1)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c(red), c(green), c(blue));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X/%.2g", c(red), c(green), c(blue), alpha);
    return buf;
}

} // namespace gfx
