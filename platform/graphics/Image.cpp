/*
 * Loads, decodes, draws, scales, crops and encodes pictures held as cairo image surfaces. A
 * picture named or opened from a file starts as a path and the size in its PNG header; its pixels
 * are decoded once, when surface() is first called by a drawing, a pixel reader or a worker
 * readying a frame. Pictures made from bytes or by drawing hold their surface from the start.
 * Lookups by name share a cache behind a mutex, which is emptied when the device scale changes
 * because the scale decides which file is chosen. Each picture owns its surface and releases it
 * when destroyed.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <vector>

#include <jpeglib.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/graphics/PangoSupport.h"

namespace gfx {
namespace {

double gScale = 2;
foundation::Mutex gCacheMutex;
// Keyed by the name as asked for, so "a" and "a.png" have entries of their own even when both lead
// to one file.
std::map<std::string, std::shared_ptr<const Image>> gCache GUARDED_BY(gCacheMutex);
std::atomic<bool> gFramesWillBeDrawn{false};
std::atomic<std::size_t> gPreparedAhead{0};

// The largest side a picture file may have: the header's size is trusted only this far.
constexpr std::uint32_t kMaxPixels = 1 << 15;

// A PNG file's size from its signature and header, which every PNG begins with; nothing when
// the file is not one. Screens open with a dozen large pictures of which few are drawn at
// once, so the pixels are decoded only when drawn.
std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& path) {
    // The eight signature bytes, then the length (13) and type of the first chunk. The width
    // follows at byte 16 and the height at 20, so 24 bytes are enough.
    static constexpr unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    unsigned char header[24];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    if (!read || std::memcmp(header, kStart, sizeof kStart) != 0) return std::nullopt;
    // PNG numbers are big-endian: 0, 0, 2, 128 is 640. Each byte is widened before the shift,
    // since a high byte of 128 or more would overflow an int.
    auto number = [&](int at) {
        return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 | std::uint32_t(header[at + 2]) << 8 |
               std::uint32_t(header[at + 3]);
    };
    const std::uint32_t width = number(16), height = number(20);
    // Checked while still unsigned, so a huge value is refused before the conversion to int could
    // make it negative.
    if (width == 0 || height == 0 || width > kMaxPixels || height > kMaxPixels) return std::nullopt;
    return std::pair{int(width), int(height)};
}

// Gives null for a missing path, a folder or a file that does not begin as a PNG. Only the header
// is read here; damage further on shows up in surface().
std::shared_ptr<const Image> load(const std::filesystem::path& path, double scale, const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    const auto size = pngSize(path);
    if (!size) return nullptr;
    return std::make_shared<Image>(path, size->first, size->second, scale, name);
}

// Candidate files for a name without extension: "@Nx" variants first at scales above 1.
std::vector<std::pair<std::filesystem::path, double>> candidates(const std::filesystem::path& base) {
    std::vector<std::pair<std::filesystem::path, double>> out;
    std::string b = base.string();
    // A name such as "icon@2x" already picks its variant, so it is the only candidate, with its
    // digit as the scale.
    bool hasSuffix = b.size() > 3 && b[b.size() - 3] == '@' && b.back() == 'x';
    if (hasSuffix) {
        out.push_back({b + ".png", double(b[b.size() - 2] - '0')});
        return out;
    }
    if (gScale >= 3) out.push_back({b + "@3x.png", 3});
    if (gScale >= 2) out.push_back({b + "@2x.png", 2});
    out.push_back({b + ".png", 1});
    // Below scale 2 the plain file is preferred and the larger one is the fallback. At 3 the order
    // is @3x, @2x, plain.
    if (gScale < 2) out.push_back({b + "@2x.png", 2});
    return out;
}

// The length test leaves a name that is just ".png" as it is. The ending is matched in lower case
// only.
std::string stripPng(const std::string& name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name.substr(0, name.size() - 4);
    return name;
}

} // namespace

double deviceScale() { return gScale; }
// Cached pictures were chosen for the old scale, so they are dropped and looked up anew. Pictures
// already held by callers keep the file and scale they were made with.
void setDeviceScale(double scale) {
    if (scale <= 0 || scale == gScale) return;
    gScale = scale;
    Image::clearCache();
}

// Takes over the caller's reference to the surface, which the destructor gives up. A null surface
// makes a picture of size 0 by 0.
Image::Image(cairo_surface_t* surface, double scale, std::string name)
    : surface_(surface), pixelWidth_(surface ? cairo_image_surface_get_width(surface) : 0),
      pixelHeight_(surface ? cairo_image_surface_get_height(surface) : 0), scale_(scale > 0 ? scale : 1),
      name_(std::move(name)) {
    // Uses up the once-flag, so surface() returns the given pixels instead of trying to decode an
    // empty path.
    std::call_once(decoded_, [] {});
    decodedFlag_ = true;
}

// Decodes nothing: the size comes from the caller, and surface() holds the decoded pixels to it.
Image::Image(std::filesystem::path file, int pixelWidth, int pixelHeight, double scale, std::string name)
    : file_(std::move(file)), pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), scale_(scale > 0 ? scale : 1),
      name_(std::move(name)) {}

// Threads asking at the same time wait for the first one's decoding, and all get the same surface.
// It stays the picture's own, so callers must not destroy it.
cairo_surface_t* Image::surface() const {
    std::call_once(decoded_, [this] {
        cairo_surface_t* s = cairo_image_surface_create_from_png(file_.c_str());
        // A file that is gone or damaged since its header was read draws as a clear picture of
        // the same size, so that no caller meets a picture without pixels.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) != pixelWidth_ ||
            cairo_image_surface_get_height(s) != pixelHeight_) {
            std::fprintf(stderr, "menolia: cannot read the picture %s\n", file_.c_str());
            cairo_surface_destroy(s);
            s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
        }
        surface_ = s;
        decodedFlag_ = true;
    });
    return surface_;
}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

// Tries every candidate in the resources folder before those in its "images" folder. The lock is
// held throughout, so two threads asking for one name get the same object; only headers are read
// under it.
std::shared_ptr<const Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    foundation::MutexLock lock(gCacheMutex);
    if (auto it = gCache.find(name); it != gCache.end()) return it->second;
    std::string base = stripPng(name);
    std::shared_ptr<const Image> found;
    for (const auto& dir : {foundation::Folders::resources(), foundation::Folders::resources() / "images"}) {
        for (const auto& [path, scale] : candidates(dir / base)) {
            if ((found = load(path, scale, name))) break;
        }
        if (found) break;
    }
    // A failed search is not remembered, so a file added later is found by the next call.
    if (found) gCache[name] = found;
    return found;
}

std::shared_ptr<const Image> Image::fromFile(const std::filesystem::path& path) {
    std::string p = path.string();
    std::string base = stripPng(p);
    if (base == p) return load(path, 1, path.filename().string());
    for (const auto& [candidate, scale] : candidates(base))
        if (auto img = load(candidate, scale, path.filename().string())) return img;
    return nullptr;
}

// Decodes at once, since the bytes need not outlive the call. The result has scale 1 and no name.
std::shared_ptr<const Image> Image::fromPNGData(const std::string& bytes) {
    struct Reader {
        const std::string* bytes;
        std::size_t offset;
    } reader{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // The offset never passes the end, so the subtraction cannot wrap. Data cut short
            // becomes a read error, which cairo reports through the surface's status.
            if (r->bytes->size() - r->offset < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->offset, length);
            r->offset += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    // On failure cairo returns a surface in an error state rather than null, so the status is what
    // must be tested.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_shared<Image>(s, 1, std::string());
}

// Rounds up so that a partly covered pixel is kept: 10.2 points at scale 2 are 20.4, hence 21
// pixels. The minimum of 1 lets an empty size still yield a surface.
std::pair<int, int> Image::pixelSize(Size size, double scale) {
    return {std::max(1, static_cast<int>(std::ceil(size.width * scale))),
            std::max(1, static_cast<int>(std::ceil(size.height * scale)))};
}

std::shared_ptr<const Image> Image::draw(Size size, double scale, const std::function<void(DrawingContext&)>& fn) {
    const auto [w, h] = pixelSize(size, scale);
    return drawOn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), scale, fn);
}

// Takes ownership of the surface, which passes to the returned picture. `fn` draws in points; the
// same scale goes to the picture, so its size() is in points as well.
std::shared_ptr<const Image> Image::drawOn(cairo_surface_t* s, double scale, const std::function<void(DrawingContext&)>& fn) {
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
        // Lives in its own block so that it is gone before the cairo context it draws through is
        // destroyed.
        DrawingContext ctx(cr);
        if (fn) fn(ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return std::make_shared<Image>(s, scale, "");
}

void setFramesWillBeDrawn(bool drawn) { gFramesWillBeDrawn = drawn; }
bool framesWillBeDrawn() { return gFramesWillBeDrawn; }

// The count goes up when work is handed over, not when it is done. The guard inside the task is
// made before the work and lasts until it ends.
bool prepareAhead(std::function<void()> work) {
    if (!gFramesWillBeDrawn) return false;
    ++gPreparedAhead;
    foundation::dispatchBackground([work = std::move(work)] {
        detail::AheadOfFrames ahead;
        work();
    });
    return true;
}
std::size_t preparedAhead() { return gPreparedAhead; }

void Image::decodeAhead(const std::vector<std::shared_ptr<const Image>>& images) {
    for (const auto& image : images) {
        // Null entries and pictures made from pixels have nothing to decode.
        if (!image || image->file_.empty()) continue;
        // Pixels that no frame will show would cost a run without a window its workers and memory.
        if (!prepareAhead([image] { image->surface(); })) return;
    }
}

// Pictures held elsewhere stay valid through their shared pointers, but a later lookup of the same
// name makes a new object.
void Image::clearCache() {
    foundation::MutexLock lock(gCacheMutex);
    gCache.clear();
}

int Image::pixelWidth() const { return pixelWidth_; }
int Image::pixelHeight() const { return pixelHeight_; }
// In points: 300 pixels at scale 2 measure 150. Both constructors replace a scale of zero or less
// by 1, so the division is defined.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

bool Image::writePNG(const std::filesystem::path& path) const {
    return cairo_surface_write_to_png(surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

namespace {

// A new surface of the source's format with the source painted through `transform`.
std::shared_ptr<const Image> paintedInto(cairo_surface_t* source, int width, int height, double sx, double sy,
                                         double dx, double dy) {
    // An opaque source stays opaque; anything else gets an alpha channel.
    const cairo_format_t format =
        cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* s = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    // Must come before the source is set: cairo ties a source to the user space in force at that
    // moment, so a later scale would not stretch it.
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, source, dx, dy);
    // Pad keeps the edge pixels from fading into transparency when enlarging.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Copies colour and alpha as they are instead of blending them with the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return std::make_shared<Image>(s, 1, std::string());
}

} // namespace

std::shared_ptr<const Image> Image::scaledToPixelSize(int width, int height) const {
    if (width <= 0 || height <= 0 || pixelWidth() <= 0 || pixelHeight() <= 0) return nullptr;
    cairo_surface_t* source = surface();
    if (!source) return nullptr;
    return paintedInto(source, width, height, static_cast<double>(width) / pixelWidth(),
                       static_cast<double>(height) / pixelHeight(), 0, 0);
}

std::shared_ptr<const Image> Image::croppedToPixelRect(const Rect& rect) const {
    // Edges are rounded, not the width, then held within the picture: x 0.6 with width 10 runs
    // from 1 to 11, and x -5 with width 20 from 0 to 15.
    const double x0 = std::max(0.0, std::round(rect.x)), y0 = std::max(0.0, std::round(rect.y));
    const double x1 = std::min<double>(pixelWidth(), std::round(rect.x + rect.width));
    const double y1 = std::min<double>(pixelHeight(), std::round(rect.y + rect.height));
    // A rectangle wholly outside leaves the far edge at or before the near one and gives null.
    if (!(x1 > x0 && y1 > y0)) return nullptr;
    cairo_surface_t* source = surface();
    if (!source) return nullptr;
    return paintedInto(source, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), 1, 1, -x0, -y0);
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    cairo_surface_t* pixels = surface();
    cairo_surface_flush(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    int stride = cairo_image_surface_get_stride(pixels);
    if (cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_RGB24)
        return Color::clear();
    // A pixel is one 32-bit word in the machine's byte order, so the shifts below hold on any
    // machine. Rows are stepped by the stride, which may exceed four bytes per pixel.
    uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    double a = cairo_image_surface_get_format(pixels) == CAIRO_FORMAT_RGB24 ? 1.0 : ((px >> 24) & 0xff) / 255.0;
    // Divides the stored channel by alpha to get the plain colour: 64 at alpha 128 becomes 0.5.
    // Zero alpha has no colour to recover and gives 0.
    auto un = [&](int shift) {
        double v = ((px >> shift) & 0xff) / 255.0;
        return a > 0 ? std::min(1.0, v / a) : 0.0; // premultiplied
    };
    return {un(16), un(8), un(0), a};
}

} // namespace gfx

namespace gfx {

namespace {

// libjpeg reports errors by calling exit unless told otherwise: jump back instead.
struct JpegError {
    // Must stay the first member: jpegFailed gets a pointer to the manager and casts it to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// The library requires that this handler not return. The jump skips destructors, so code between
// setjmp and a failing call must not create objects that need them.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }

// The EXIF orientation of a JPEG (1 to 8: how the stored rows are to be turned to stand
// upright), 1 when it carries none or a value out of range. Reads the markers before the
// picture data and, in an "Exif" APP1 segment, the first directory's tag 0x0112.
int jpegOrientation(const std::string& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    std::size_t at = 2;
    while (at + 4 <= n && b[at] == 0xFF) {
        const unsigned marker = b[at + 1];
        // These markers carry no length. A repeated 0xFF is padding, so only one byte is skipped
        // and the next is read as a possible marker start.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // the picture data: no more headers
        // The length counts its own two bytes, so the contents are two shorter and the next marker
        // lies at `at` + 2 + length.
        const std::size_t length = (std::size_t(b[at + 2]) << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > n) break;
        const unsigned char* segment = b + at + 4;
        const std::size_t size = length - 2;
        // Six bytes of "Exif" heading plus the eight of the TIFF header make 14, which keeps the
        // fixed reads below in bounds. An APP1 segment with other contents is passed over and the
        // search goes on.
        if (marker == 0xE1 && size >= 14 && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            const unsigned char* tiff = segment + 6;
            const std::size_t tiffSize = size - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            auto u16 = [&](std::size_t o) -> unsigned {
                return little ? tiff[o] | (tiff[o + 1] << 8) : (tiff[o] << 8) | tiff[o + 1];
            };
            auto u32 = [&](std::size_t o) -> std::uint32_t {
                return little ? std::uint32_t(u16(o)) | (std::uint32_t(u16(o + 2)) << 16)
                              : (std::uint32_t(u16(o)) << 16) | u16(o + 2);
            };
            if (u16(2) != 42) return 1;
            // Offsets count from the TIFF header, not from the start of the file.
            const std::size_t directory = u32(4);
            if (directory + 2 > tiffSize) return 1;
            const unsigned entries = u16(directory);
            for (unsigned i = 0; i < entries; ++i) {
                const std::size_t entry = directory + 2 + std::size_t(i) * 12;
                // Tested for every entry, so a count larger than the segment ends the search
                // instead of reading past it.
                if (entry + 12 > tiffSize) return 1;
                if (u16(entry) != 0x0112) continue;
                if (u16(entry + 2) != 3) return 1; // a SHORT, as the tag is defined
                // A SHORT fills the first two bytes of the entry's value field in either byte
                // order.
                const unsigned value = u16(entry + 8);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

// The decoded pixels turned upright for an EXIF orientation; the surface itself for 1.
cairo_surface_t* orientedSurface(cairo_surface_t* stored, int orientation) {
    // Takes over `stored`: the caller owns only what is returned. If no new surface can be made,
    // the picture comes back unturned rather than lost.
    if (orientation <= 1 || orientation > 8) return stored;
    const int w = cairo_image_surface_get_width(stored), h = cairo_image_surface_get_height(stored);
    // Orientations 5 to 8 exchange rows and columns, so width and height change places.
    const bool swaps = orientation >= 5;
    cairo_surface_t* upright = cairo_image_surface_create(CAIRO_FORMAT_RGB24, swaps ? h : w, swaps ? w : h);
    if (cairo_surface_status(upright) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(upright);
        return stored;
    }
    cairo_surface_flush(stored);
    const unsigned char* from = cairo_image_surface_get_data(stored);
    unsigned char* to = cairo_image_surface_get_data(upright);
    const int fromStride = cairo_image_surface_get_stride(stored), toStride = cairo_image_surface_get_stride(upright);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(from + std::size_t(y) * fromStride);
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            // Maps a stored pixel to its upright place. With 6 and a stored picture 4 wide and 3
            // high, the top left pixel goes to column 3 - 1 - 0 = 2, row 0: the top right corner,
            // a quarter turn clockwise.
            switch (orientation) {
            case 2: tx = w - 1 - x; break;
            case 3: tx = w - 1 - x, ty = h - 1 - y; break;
            case 4: ty = h - 1 - y; break;
            case 5: tx = y, ty = x; break;
            case 6: tx = h - 1 - y, ty = x; break;
            case 7: tx = h - 1 - y, ty = w - 1 - x; break;
            case 8: tx = y, ty = w - 1 - x; break;
            }
            reinterpret_cast<std::uint32_t*>(to + std::size_t(ty) * toStride)[tx] = row[x];
        }
    }
    // Tells cairo that the pixels were written behind its back, so it keeps no older view of them.
    cairo_surface_mark_dirty(upright);
    cairo_surface_destroy(stored);
    return upright;
}

} // namespace

// Returns an empty string when there is nothing to encode or the library fails. JPEG has no alpha,
// so transparent parts come out white.
std::string Image::jpegData(double quality) const {
    cairo_surface_t* const source = surface();
    if (!source) return {};
    cairo_surface_flush(source);
    const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
    const int stride = cairo_image_surface_get_stride(source);
    const unsigned char* pixels = cairo_image_surface_get_data(source);
    const cairo_format_t format = cairo_image_surface_get_format(source);
    // An opaque PNG comes as RGB24: the same layout, its top byte unused.
    if (!pixels || width <= 0 || height <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return {};
    const bool opaque = format == CAIRO_FORMAT_RGB24;

    jpeg_compress_struct info{};
    JpegError error{};
    // Set before the compressor is created, because creating it can already report an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Made before the jump point, so that a jump back destroys nothing.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Follows the defaults, which would reset it. Quality is held to 0 to 1 and turned into a
    // percentage: 0.8 gives 80.
    jpeg_set_quality(&info, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(info.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            // Premultiplied ARGB over white.
            const std::uint32_t p = source[x];
            const unsigned a = opaque ? 0xFF : p >> 24;
            unsigned char* d = &row[static_cast<std::size_t>(x) * 3];
            // Channels are already multiplied by alpha, so adding white's share, 255 - a, finishes
            // the blend: half-transparent black (0 at alpha 128) becomes 127. A channel is at most
            // its alpha, so the sum stays within 255.
            d[0] = static_cast<unsigned char>(((p >> 16) & 0xFF) + 255 - a);
            d[1] = static_cast<unsigned char>(((p >> 8) & 0xFF) + 255 - a);
            d[2] = static_cast<unsigned char>((p & 0xFF) + 255 - a);
        }
        JSAMPROW rows[1] = {row.data()};
        // Writing a row advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Writes out what is still buffered and settles `out` and `size`, so the bytes may be copied
    // only after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Decodes at once to opaque pixels and turns them upright by the EXIF orientation. Empty input, or
// an error the library raises, gives null.
std::shared_ptr<const Image> Image::fromJPEGData(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    // Kept in memory across the jump back; the row made before the jump point.
    cairo_surface_t* volatile surface = nullptr;
    std::vector<unsigned char> row;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, which fills in defaults, and before decompression starts,
    // which fixes the output format and size.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Leaves by the same path as a library error, which frees both the decompressor and the
    // surface.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) std::longjmp(error.back, 1);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    row.resize(static_cast<std::size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which moves output_scanline on to the next row.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        auto* d = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned char* s = &row[static_cast<std::size_t>(x) * 3];
            d[x] = 0xFF000000u | (static_cast<std::uint32_t>(s[0]) << 16) | (static_cast<std::uint32_t>(s[1]) << 8) | s[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The decoder leaves rows as stored, so the turn is made here. A 4000 by 3000 file with
    // orientation 6 becomes a 3000 by 4000 picture, which takes over the surface.
    return std::make_shared<Image>(orientedSurface(surface, jpegOrientation(bytes)), 1, std::string());
}

} // namespace gfx
