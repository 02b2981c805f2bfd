#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class DrawingContext;

// The scale of the device screen (2 by default); pictures named without a suffix are looked up
// with "@2x" or "@3x" first at that scale.
double deviceScale();
void setDeviceScale(double scale);

// A picture with a size in points and a scale (pixels per point).
class Image {
public:
    // A PNG among the resources by name, with or without ".png"; the name may hold folders
    // ("Skins/Nature Girl/navbar"). Looked up in the resource folder and its "images" folder,
    // "@2x"/"@3x" first at scales 2 and 3. Cached. Null when there is none.
    static std::shared_ptr<const Image> named(const std::string& name);
    // A PNG file; a "@2x" file beside it is preferred at scale 2 when `path` has no suffix.
    static std::shared_ptr<const Image> fromFile(const std::filesystem::path& path);
    // A PNG held in memory, at scale 1 (one point a pixel). Null when the bytes are no PNG.
    static std::shared_ptr<const Image> fromPNGData(const std::string& bytes);
    // A picture drawn by `draw` in a context of `size` points.
    static std::shared_ptr<const Image> draw(Size size, double scale, const std::function<void(DrawingContext&)>& draw);
    // As `draw`, on `surface`: a clear image surface of `pixelSize(size, scale)`, whose
    // ownership passes to the picture.
    static std::shared_ptr<const Image> drawOn(cairo_surface_t* surface, double scale,
                                               const std::function<void(DrawingContext&)>& draw);
    // The pixels of a picture of `size` points at `scale`: at least one each way.
    static std::pair<int, int> pixelSize(Size size, double scale);
    static void clearCache();
    // Decodes the pictures' pixels on worker threads now, so that their first drawing finds them
    // ready (a drawing that comes first waits for its picture's decoding, never repeats it).
    static void decodeAhead(const std::vector<std::shared_ptr<const Image>>& images);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    const std::string& name() const { return name_; }
    // The pixels; a picture from a file is decoded here, when first drawn or read.
    cairo_surface_t* surface() const;
    // Whether the pixels are in memory (decoded, or never from a file).
    bool isDecoded() const { return decodedFlag_.load(); }
    bool writePNG(const std::filesystem::path& path) const;
    // The picture's pixels as JPEG bytes at `quality` (0 to 1), on white where it is not opaque;
    // empty when it cannot be encoded.
    std::string jpegData(double quality) const;
    // JPEG bytes back to a picture at scale 1, turned upright by its EXIF orientation (null when
    // they are no JPEG).
    static std::shared_ptr<const Image> fromJPEGData(const std::string& bytes);
    Color pixelAt(int x, int y) const; // by pixel; clear outside
    // The picture drawn to exactly `width` by `height` pixels with the default filter, at
    // scale 1; null when a side is not positive.
    std::shared_ptr<const Image> scaledToPixelSize(int width, int height) const;
    // The pixels inside `rect` (in pixels, rounded to whole ones and cut to the picture), at
    // scale 1; null when nothing of the picture is inside.
    std::shared_ptr<const Image> croppedToPixelRect(const Rect& rect) const;

    // Takes ownership of an image surface.
    Image(cairo_surface_t* surface, double scale, std::string name);
    // A PNG file whose header gave its size; its pixels are read when first needed.
    Image(std::filesystem::path file, int pixelWidth, int pixelHeight, double scale, std::string name);

private:
    mutable cairo_surface_t* surface_ = nullptr;
    mutable std::once_flag decoded_;
    mutable std::atomic<bool> decodedFlag_{false};
    std::filesystem::path file_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1;
    std::string name_;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace gfx
