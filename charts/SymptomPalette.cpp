/*
 * Looks up a symptom's chart colour in a fixed table, as a graphics colour or as hex text. Both
 * forms wrap at the table's end, and the hex form is built from the other, so the two cannot drift
 * apart.
 */
#include "charts/SymptomPalette.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace SymptomPalette {

namespace {

struct RGB {
    unsigned char r, g, b;
};

constexpr std::array<RGB, kColorCount> kColors = {{
    {241, 160, 172}, {215, 199, 145}, {85, 64, 98},   {248, 223, 223}, {228, 80, 121},  {96, 73, 65},
    {46, 72, 90},    {249, 205, 211}, {144, 68, 104}, {133, 113, 78},  {55, 97, 120},   {196, 78, 109},
    {17, 123, 171},  {85, 71, 60},    {117, 114, 89}, {133, 105, 125}, {96, 191, 220},  {186, 164, 146},
    {92, 126, 89},   {109, 168, 192}, {151, 148, 72}, {208, 197, 175}, {224, 158, 80},  {209, 225, 247},
    {253, 211, 99},  {253, 248, 234}, {167, 73, 54},  {156, 192, 197}, {237, 136, 55},  {179, 63, 77},
    {137, 174, 119}, {233, 106, 72},  {111, 112, 113}, {147, 50, 51},  {203, 204, 152}, {196, 34, 56},
    {36, 37, 38},    {125, 64, 69},   {253, 221, 153},
}};

} // namespace

gfx::Color colorForIndex(std::size_t index) {
    const RGB& c = kColors[index % kColorCount];
    return gfx::Color::rgb(c.r, c.g, c.b);
}

std::string hexForIndex(std::size_t index) {
    // Index 39 wraps to entry 0, {241, 160, 172}, and gives "#F1A0AC".
    const gfx::Color c = colorForIndex(index);
    // Rounds because a plain cast would turn 240.999 into 240.
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(v * 255)); };
    // Seven characters and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue));
    return text;
}

} // namespace SymptomPalette
