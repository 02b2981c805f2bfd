// Exact-size scaling, pixel crops and JPEG decoding turned upright by the EXIF orientation.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"

namespace {

using gfx::Color;
using gfx::Image;

// 40 x 20, red on the left half, blue on the right.
gfx::ImageRef halves() {
    return Image::draw({40, 20}, 1, [](gfx::DrawingContext& ctx) {
        ctx.setFillColor(Color::rgb(255, 0, 0));
        ctx.fillRect({0, 0, 20, 20});
        ctx.setFillColor(Color::rgb(0, 0, 255));
        ctx.fillRect({20, 0, 20, 20});
    });
}

// Thresholds instead of equality, since scaling and JPEG both alter colours slightly. An even mix
// of red and blue passes neither test.
bool reddish(const Color& c) { return c.red > 0.7 && c.blue < 0.3; }
bool bluish(const Color& c) { return c.blue > 0.7 && c.red < 0.3; }

// The JPEG with an "Exif" segment right after its start, holding one orientation entry.
std::string withOrientation(const std::string& jpeg, int orientation, bool littleEndian) {
    // Byte-order mark, the number 42, then the offset 8 of the directory that follows directly.
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    std::string tiff = littleEndian ? std::string("II\x2a\0\x08\0\0\0", 8) : std::string("MM\0\x2a\0\0\0\x08", 8);
    auto u16 = [&](unsigned v) {
        return littleEndian ? std::string{char(v & 0xff), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xff)};
    };
    tiff += u16(1);                                        // one entry
    tiff += u16(0x0112) + u16(3);                          // orientation, SHORT
    tiff += littleEndian ? std::string("\1\0\0\0", 4) : std::string("\0\0\0\1", 4); // count 1
    // The value field is four bytes wide; a SHORT takes the first two in either byte order, and
    // zeros fill the rest.
    tiff += u16(unsigned(orientation)) + std::string(2, '\0');
    tiff += std::string(4, '\0');                          // no next directory
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker, and is high byte first
    // whatever the TIFF order. Here 6 + 26 + 2 = 34, stored as 00 22 in hex.
    const std::size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xff) + payload;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

TEST(ImageScalingTest, ScalesToExactPixelsAndCropsWithinThePicture) {
    auto picture = halves();
    auto scaled = picture->scaledToPixelSize(196, 98);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 196);
    EXPECT_EQ(scaled->pixelHeight(), 98);
    EXPECT_EQ(scaled->scale(), 1);
    EXPECT_TRUE(reddish(scaled->pixelAt(10, 50)));
    EXPECT_TRUE(bluish(scaled->pixelAt(186, 50)));
    EXPECT_FALSE(picture->scaledToPixelSize(0, 10));

    // Crops are clipped to the 40 x 20 picture: the second keeps x 30 to 40 and y 0 to 15, hence
    // 10 x 15, and the third keeps everything.
    struct Case {
        gfx::Rect rect;
        int width, height;
    } cases[] = {{{15, 5, 10, 10}, 10, 10}, {{30, -5, 20, 20}, 10, 15}, {{-10, -10, 100, 100}, 40, 20}};
    for (const auto& c : cases) {
        auto crop = picture->croppedToPixelRect(c.rect);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->pixelWidth(), c.width);
        EXPECT_EQ(crop->pixelHeight(), c.height);
    }
    // The colour seam at x = 20 falls at 5 in this crop, so 2 and 7 lie on either side of it.
    auto middle = picture->croppedToPixelRect({15, 5, 10, 10});
    EXPECT_TRUE(reddish(middle->pixelAt(2, 5)));
    EXPECT_TRUE(bluish(middle->pixelAt(7, 5)));
    EXPECT_FALSE(picture->croppedToPixelRect({50, 0, 10, 10})) << "outside the picture";
}

TEST(ImageScalingTest, AJPEGStandsUprightByItsOrientation) {
    const std::string jpeg = halves()->jpegData(1.0);
    ASSERT_FALSE(jpeg.empty());
    // Orientations 5 to 8 swap width and height. For 6, a quarter turn clockwise, the stored left
    // edge becomes the top, so red is above blue; 8 turns the other way and puts blue on top.
    struct Case {
        int orientation, width, height;
        bool redAtTopLeft;
    } cases[] = {{1, 40, 20, true},  {2, 40, 20, false}, {3, 40, 20, false}, {4, 40, 20, true},
                 {5, 20, 40, true},  {6, 20, 40, true},  {7, 20, 40, false}, {8, 20, 40, false},
                 // Out of range: as stored.
                 {9, 40, 20, true},  {0, 40, 20, true}};
    for (const bool little : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.orientation) + (little ? " little-endian" : " big-endian"));
            auto image = Image::fromJPEGData(withOrientation(jpeg, c.orientation, little));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
            EXPECT_EQ(reddish(image->pixelAt(3, 3)), c.redAtTopLeft);
            // The opposite corner must hold the other colour, so one flag answers for both checks.
            EXPECT_EQ(bluish(image->pixelAt(c.width - 4, c.height - 4)), c.redAtTopLeft);
        }
    }
    // No EXIF, and a segment cut short: as stored.
    auto plain = Image::fromJPEGData(jpeg);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixelWidth(), 40);
    std::string cut = withOrientation(jpeg, 6, false);
    // Byte 5 is the low length byte, after two 2-byte markers. A length of 12 leaves 10 payload
    // bytes: "Exif" with its two zeros and 4 of the TIFF header, so the directory lies outside.
    // The check accepts either no picture or one not turned to a width of 20.
    cut[5] = 0x0C; // the segment claims fewer bytes than its directory needs
    EXPECT_FALSE(Image::fromJPEGData(cut) && Image::fromJPEGData(cut)->pixelWidth() == 20);
}

} // namespace
