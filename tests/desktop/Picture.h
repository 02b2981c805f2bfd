#pragma once
// Screenshots (PNG files) read back, for tests that look at what the window shows.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace desktoptest {

struct Picture {
    cairo_surface_t* surface = nullptr;
    // `surface` stays null when the file is no picture.
    explicit Picture(const std::filesystem::path& png) {
        surface = cairo_image_surface_create_from_png(png.c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        } else {
            cairo_surface_flush(surface);
        }
    }
    ~Picture() {
        if (surface) cairo_surface_destroy(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // 0xRRGGBB of the pixel (opaque pictures).
    uint32_t at(int x, int y) const {
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    // Whether the pixel is grey `level` give or take a few steps in each channel.
    bool grey(int x, int y, int level) const {
        const uint32_t p = at(x, y);
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - level) > 6) return false;
        return true;
    }
};

// Copies a picture for a person to look at when MENOLIA_TEST_SHOTS names a folder.
inline void keepForPeople(const std::filesystem::path& png, const std::string& name) {
    const char* shots = std::getenv("MENOLIA_TEST_SHOTS");
    if (!shots || !*shots) return;
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    std::filesystem::copy_file(png, std::filesystem::path(shots) / name, std::filesystem::copy_options::overwrite_existing, ec);
}

} // namespace desktoptest
