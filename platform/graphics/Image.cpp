#include "platform/graphics/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/Folders.h"
#include "platform/graphics/DrawingContext.h"

namespace gfx {
namespace {

double gScale = 2;
std::mutex gCacheMutex;
std::map<std::string, std::shared_ptr<const Image>> gCache;

std::shared_ptr<const Image> load(const std::filesystem::path& path, double scale, const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_shared<Image>(s, scale, name);
}

// Candidate files for a name without extension: "@Nx" variants first at scales above 1.
std::vector<std::pair<std::filesystem::path, double>> candidates(const std::filesystem::path& base) {
    std::vector<std::pair<std::filesystem::path, double>> out;
    std::string b = base.string();
    bool hasSuffix = b.size() > 3 && b[b.size() - 3] == '@' && b.back() == 'x';
    if (hasSuffix) {
        out.push_back({b + ".png", double(b[b.size() - 2] - '0')});
        return out;
    }
    if (gScale >= 3) out.push_back({b + "@3x.png", 3});
    if (gScale >= 2) out.push_back({b + "@2x.png", 2});
    out.push_back({b + ".png", 1});
    if (gScale < 2) out.push_back({b + "@2x.png", 2});
    return out;
}

std::string stripPng(const std::string& name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name.substr(0, name.size() - 4);
    return name;
}

} // namespace

double deviceScale() { return gScale; }
void setDeviceScale(double scale) {
    if (scale <= 0 || scale == gScale) return;
    gScale = scale;
    Image::clearCache();
}

Image::Image(cairo_surface_t* surface, double scale, std::string name)
    : surface_(surface), scale_(scale > 0 ? scale : 1), name_(std::move(name)) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<const Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    std::lock_guard lock(gCacheMutex);
    if (auto it = gCache.find(name); it != gCache.end()) return it->second;
    std::string base = stripPng(name);
    std::shared_ptr<const Image> found;
    for (const auto& dir : {foundation::Folders::resources(), foundation::Folders::resources() / "images"}) {
        for (const auto& [path, scale] : candidates(dir / base)) {
            if ((found = load(path, scale, name))) break;
        }
        if (found) break;
    }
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

std::shared_ptr<const Image> Image::fromPNGData(const std::string& bytes) {
    struct Reader {
        const std::string* bytes;
        std::size_t offset;
    } reader{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes->size() - r->offset < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->offset, length);
            r->offset += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_shared<Image>(s, 1, std::string());
}

std::shared_ptr<const Image> Image::draw(Size size, double scale, const std::function<void(DrawingContext&)>& fn) {
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
        DrawingContext ctx(cr);
        if (fn) fn(ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return std::make_shared<Image>(s, scale, "");
}

void Image::clearCache() {
    std::lock_guard lock(gCacheMutex);
    gCache.clear();
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

bool Image::writePNG(const std::filesystem::path& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    if (cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_RGB24)
        return Color::clear();
    uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    double a = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24 ? 1.0 : ((px >> 24) & 0xff) / 255.0;
    auto un = [&](int shift) {
        double v = ((px >> shift) & 0xff) / 255.0;
        return a > 0 ? std::min(1.0, v / a) : 0.0; // premultiplied
    };
    return {un(16), un(8), un(0), a};
}

} // namespace gfx
