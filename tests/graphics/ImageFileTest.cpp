/*
 * Exercises how Image loads, draws and encodes picture files, starting from PNG files the tests
 * draw themselves. writeSample draws a tiny picture, saves it and returns the file's bytes; the
 * failure tests cut or patch those bytes, and writeBytes puts the result on disk for
 * Image::fromFile. Loading and pixel reading are checked as separate steps: a bad header gives no
 * picture, while damaged or vanished pixel data still gives one of the right size. The last test
 * carries pictures through JPEG and back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using gfx::Color;
using gfx::Image;

// A 3x2 PNG, red at the left, blue elsewhere, as the drawing code writes it.
std::string writeSample(const fs::path& path) {
    auto picture = Image::draw({3, 2}, 1, [](gfx::DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(0, 0, 255));
        ctx.fillRect({0, 0, 3, 2});
        // Red goes on after the blue and covers column 0 alone, so a mirrored or shifted read
        // shows in the pixels.
        ctx.setFillColor(Color::rgb(255, 0, 0));
        ctx.fillRect({0, 0, 1, 2});
    });
    // EXPECT, because a fatal ASSERT needs a function that returns void.
    EXPECT_TRUE(picture->writePNG(path));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before a caller reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImageFileTest, APictureFileKnowsItsSizeFromItsHeaderAndShowsItsPixelsWhenRead) {
    testsupport::TempFolder folder;
    const fs::path file = folder.path() / "sample.png";
    writeSample(file);
    auto picture = Image::fromFile(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 3);
    EXPECT_EQ(picture->pixelHeight(), 2);
    EXPECT_EQ(picture->pixelAt(0, 1), Color::rgb(255, 0, 0));
    EXPECT_EQ(picture->pixelAt(2, 0), Color::rgb(0, 0, 255));
    // Columns run from 0 to 2; 3 is one past the edge and reads as clear.
    EXPECT_EQ(picture->pixelAt(3, 0), Color::clear());

    // Drawn into another picture.
    auto drawn = Image::draw({4, 2}, 1, [&](gfx::DrawingContext& ctx) {
        // Same size, moved right by one: source column 0 lands on 1 and column 2 on 3, leaving
        // column 0 undrawn.
        ctx.drawImage(*picture, {1, 0, 3, 2}, gfx::ContentMode::ScaleToFill);
    });
    EXPECT_EQ(drawn->pixelAt(0, 0), Color::clear());
    EXPECT_EQ(drawn->pixelAt(1, 1), Color::rgb(255, 0, 0));
    EXPECT_EQ(drawn->pixelAt(3, 0), Color::rgb(0, 0, 255));

    // Its own pixels are written out again as they were read.
    const fs::path copy = folder.path() / "copy.png";
    ASSERT_TRUE(picture->writePNG(copy));
    EXPECT_EQ(Image::fromFile(copy)->pixelAt(0, 0), Color::rgb(255, 0, 0));
}

TEST(ImageFileTest, FilesThatAreNoPicturesGiveNone) {
    testsupport::TempFolder folder;
    const std::string png = writeSample(folder.path() / "good.png");
    // A PNG holds its width in bytes 16 to 19 and its height in 20 to 23, high byte first. So
    // width0 is the top byte of the width and height3 the lowest of the height: 0x7f gives a width
    // of 0x7f000003, while 0 and 2 keep the sample's 3x2, whose byte 19 the "no width" case then
    // clears.
    auto withSize = [&](unsigned char width0, unsigned char height3) {
        std::string bytes = png;
        bytes[16] = static_cast<char>(width0);
        bytes[23] = static_cast<char>(height3);
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture at all, though long enough to hold a header"},
        {"signature only", png.substr(0, 8)},
        {"header cut short", png.substr(0, 20)},
        {"no header chunk first", png.substr(0, 12) + "gAMA" + png.substr(16)},
        {"no width", withSize(0, 2).replace(19, 1, 1, '\0')},
        {"no height", withSize(0, 0)},
        {"larger than any screen", withSize(0x7f, 2)},
    };
    for (const auto& c : cases) {
        const fs::path file = folder.path() / (std::string(c.name) + ".png");
        writeBytes(file, c.bytes);
        EXPECT_FALSE(Image::fromFile(file)) << c.name;
    }
    EXPECT_FALSE(Image::fromFile(folder.path() / "missing.png"));
    EXPECT_FALSE(Image::fromFile(folder.path()));
}

TEST(ImageFileTest, APictureDamagedAfterItsHeaderDrawsClearAtItsSize) {
    testsupport::TempFolder folder;
    const std::string png = writeSample(folder.path() / "good.png");
    const fs::path file = folder.path() / "damaged.png";
    // The first 33 bytes are the 8-byte signature and the whole header chunk (4 length, 4 type, 13
    // data, 4 checksum), so the size stays readable while the pixel data becomes junk.
    writeBytes(file, png.substr(0, 33) + std::string(40, 'x'));
    auto picture = Image::fromFile(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 3);
    EXPECT_EQ(picture->pixelAt(0, 0), Color::clear());
    ASSERT_TRUE(picture->surface());

    // A file removed after it was found: the same.
    const fs::path gone = folder.path() / "gone.png";
    writeBytes(gone, png);
    auto removed = Image::fromFile(gone);
    ASSERT_TRUE(removed);
    // Removed before any pixel is asked for; the height checked below must come from what was kept
    // at loading.
    fs::remove(gone);
    EXPECT_EQ(removed->pixelAt(0, 0), Color::clear());
    EXPECT_EQ(removed->pixelHeight(), 2);
}

// Opaque and translucent pictures, from a file or drawn, all encode as JPEG and decode back at
// their size and roughly their colour (a translucent one over white).
TEST(ImageFileTest, PicturesEncodeAsJPEGWhateverTheirPixelFormat) {
    testsupport::TempFolder folder;
    // One colour, so that the JPEG's blurred colour edges do not count.
    const fs::path file = folder.path() / "opaque.png";
    auto green = Image::draw({8, 6}, 1, [](gfx::DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(0, 160, 0));
        ctx.fillRect({0, 0, 8, 6});
    });
    ASSERT_TRUE(green->writePNG(file));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto translucent = Image::draw({4, 4}, 1, [](gfx::DrawingContext& ctx) {
        // JPEG has no alpha, so this fully transparent red must come out as the white behind it;
        // red or black would miss the expected corner by more than the tolerance.
        ctx.setFillColor(Color::rgb(255, 0, 0, 0.0));
        ctx.fillRect({0, 0, 4, 4});
    });
    struct Case {
        const char* name;
        std::shared_ptr<const Image> picture;
        Color corner;
    };
    for (const Case& c : {Case{"file", Image::fromFile(file), Color::rgb(0, 160, 0)},
                          Case{"from PNG bytes", Image::fromPNGData(bytes), Color::rgb(0, 160, 0)},
                          Case{"translucent", translucent, Color::rgb(255, 255, 255)}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.picture);
        const std::string jpeg = c.picture->jpegData(0.9);
        ASSERT_FALSE(jpeg.empty());
        auto back = Image::fromJPEGData(jpeg);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelWidth(), c.picture->pixelWidth());
        EXPECT_EQ(back->pixelHeight(), c.picture->pixelHeight());
        const Color p = back->pixelAt(0, 0);
        EXPECT_NEAR(p.red, c.corner.red, 0.25);
        EXPECT_NEAR(p.green, c.corner.green, 0.25);
        EXPECT_NEAR(p.blue, c.corner.blue, 0.25);
    }
    EXPECT_FALSE(Image::fromJPEGData("no picture"));
}

} // namespace
