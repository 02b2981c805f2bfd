#pragma once
// The UI layer speaks the graphics layer's geometry, colours, fonts and pictures.
#include "platform/graphics/Color.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"

namespace ui {
using gfx::AttributedString;
using gfx::Color;
using gfx::ContentMode;
using gfx::DrawingContext;
using gfx::EdgeInsets;
using gfx::Font;
using gfx::Image;
using gfx::ImageRef;
using gfx::LineBreakMode;
using gfx::Point;
using gfx::Rect;
using gfx::Size;
using gfx::TextAlignment;
using gfx::TextAttributes;
using gfx::TextRange;
using gfx::Transform;
} // namespace ui
