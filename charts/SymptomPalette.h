#pragma once
// The fixed colours of the symptoms charts: the symptom at list position n takes colour n
// modulo the palette's size, in both the script-drawn and the native chart.

#include <cstddef>
#include <string>

#include "platform/graphics/Color.h"

namespace SymptomPalette {

inline constexpr std::size_t kColorCount = 39;

gfx::Color colorForIndex(std::size_t index);
// "#RRGGBB", each component × 255 rounded, as the chart page takes it.
std::string hexForIndex(std::size_t index);

} // namespace SymptomPalette
