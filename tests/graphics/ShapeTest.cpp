#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Path.h"
#include "platform/ui/ShapeView.h"
#include "platform/ui/Snapshot.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class ShapeTest : public uitest::UITest {
protected:
    static bool inked(const Color& c) { return c.alpha > 0.5; }
};

// The possible-period-day marker: one horizontal line as thick as the view, in dashes and
// gaps of a sixth of its width.
TEST_F(ShapeTest, ADashedLineDrawsDashesAndGaps) {
    auto root = std::make_shared<View>(Rect{0, 0, 36, 6});
    auto dashes = std::make_shared<ShapeView>(root->bounds());
    dashes->setFillColor(std::nullopt);
    dashes->setStrokeColor(Color::rgb(249, 129, 151));
    dashes->setLineWidth(6);
    dashes->setLineDashPattern({6, 6});
    Path line;
    line.moveTo({3, 3});
    line.lineTo({36, 3});
    dashes->setPath(line);
    root->addSubview(dashes);
    auto img = gfx::renderView(*root, 1);
    for (int x = 0; x < 36; ++x) {
        // Dashes over [3, 9), [15, 21) and [27, 33).
        bool dash = x >= 3 && (x - 3) % 12 < 6;
        EXPECT_EQ(inked(img->pixelAt(x, 3)), dash) << "x " << x;
    }
    EXPECT_NEAR(img->pixelAt(5, 3).red, 249 / 255.0, 0.01);

    // A pattern that cannot be drawn means a solid line, and leaves later drawing unharmed.
    for (std::vector<double> bad : {std::vector<double>{0, 0}, std::vector<double>{4, -2}}) {
        dashes->setLineDashPattern(bad);
        img = gfx::renderView(*root, 1);
        EXPECT_TRUE(inked(img->pixelAt(12, 3)));
        EXPECT_TRUE(inked(img->pixelAt(30, 3)));
    }
}

TEST_F(ShapeTest, ClosedShapesFillBlackUnlessToldOtherwise) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 60});
    auto rounded = std::make_shared<ShapeView>(root->bounds());
    rounded->setPath(Path::roundedRect({0, 0, 60, 60}, 20));
    root->addSubview(rounded);
    auto oval = std::make_shared<ShapeView>(root->bounds());
    oval->setPath(Path::ellipse({60, 10, 40, 40}));
    oval->setFillColor(Color::rgb(0, 0, 255));
    root->addSubview(oval);
    auto img = gfx::renderView(*root, 1);
    EXPECT_EQ(img->pixelAt(30, 30), Color::black());
    EXPECT_EQ(img->pixelAt(30, 1), Color::black()); // an edge
    EXPECT_FALSE(inked(img->pixelAt(1, 1)));        // a rounded corner
    EXPECT_EQ(img->pixelAt(80, 30), Color::rgb(0, 0, 255));
    EXPECT_FALSE(inked(img->pixelAt(62, 12))); // outside the oval, inside its box
    // A clear or no fill draws nothing.
    rounded->setFillColor(Color::clear());
    oval->setFillColor(std::nullopt);
    img = gfx::renderView(*root, 1);
    EXPECT_FALSE(inked(img->pixelAt(30, 30)));
    EXPECT_FALSE(inked(img->pixelAt(80, 30)));
}

TEST_F(ShapeTest, PathsKeepTheirElementsAndRoundTheirCorners) {
    Path p;
    p.moveTo({0, 0});
    p.addQuadCurveTo({10, 10}, {20, 0});
    ASSERT_EQ(p.elements().size(), 2u);
    const auto& curve = p.elements()[1];
    EXPECT_EQ(curve.kind, Path::Element::Kind::Curve);
    EXPECT_NEAR(curve.control1.x, 20.0 / 3, 1e-9);
    EXPECT_NEAR(curve.control1.y, 20.0 / 3, 1e-9);
    EXPECT_EQ(p.currentPoint(), (Point{20, 0}));
    // A corner rounds with its radius, and with less where the sides are short.
    for (auto [side, radius, expected] : {std::tuple{100.0, 10.0, 10.0}, {8.0, 10.0, 4.0}}) {
        Path corner;
        corner.moveTo({0, 0});
        corner.lineToRoundedCorner({side, 0}, {side, side}, radius);
        ASSERT_EQ(corner.elements().back().kind, Path::Element::Kind::Arc);
        EXPECT_NEAR(corner.elements().back().radius, expected, 1e-9) << side;
        EXPECT_NEAR(corner.currentPoint().x, side, 1e-9);
        EXPECT_NEAR(corner.currentPoint().y, expected, 1e-9);
    }
    EXPECT_EQ(Path::rect({1, 2, 3, 4}), Path::rect({1, 2, 3, 4}));
    EXPECT_FALSE(Path::rect({1, 2, 3, 4}) == Path::rect({1, 2, 3, 5}));
}

} // namespace
