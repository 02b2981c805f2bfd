/*
 * Takes pictures of a page and decides whether the last one may stand in for it under a dialog.
 * ask() notes the number of the document shown then, and the reply, which comes later, stores the
 * picture with that number in the shared State. underDialog() hands the picture out only while
 * that number is still the current one, so a picture asked of an earlier document is held back.
 */
#include "platform/web/WebKitPagePicture.h"

#include <webkit/webkit.h>

#include <cairo.h>

#include <cstdio>
#include <utility>

namespace web {

namespace {

std::shared_ptr<const gfx::Image> imageOf(GdkTexture* texture, double pointsWide) {
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(surface);
    gdk_texture_download(texture, cairo_image_surface_get_data(surface), static_cast<gsize>(cairo_image_surface_get_stride(surface)));
    cairo_surface_mark_dirty(surface);
    // Pixels a point: a texture 750 wide for a page 375 points wide gives 2; without a width the
    // scale is 1.
    return std::make_shared<gfx::Image>(surface, pointsWide > 0 ? w / pointsWide : 1, "web page");
}

} // namespace

void PagePicture::ask(::WebKitWebView* view, double pointsWide, std::function<void()> done) {
    struct Asked {
        // Weak: a reply that comes after the state is gone stores nothing, yet still releases the
        // texture.
        std::weak_ptr<State> state;
        unsigned long document;
        double pointsWide;
        std::function<void()> done;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Asked> asked(static_cast<Asked*>(user));
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            auto state = asked->state.lock();
            if (texture) {
                if (state) {
                    state->picture = imageOf(texture, asked->pointsWide);
                    state->pictured = asked->document;
                }
                g_object_unref(texture);
            }
            // Called after a failed snapshot too, which leaves the earlier picture in place:
            // callers count down their pending work here.
            if (state && asked->done) asked->done();
        },
        new Asked{state_, state_->document, pointsWide, std::move(done)});
}

std::shared_ptr<const gfx::Image> PagePicture::underDialog(const std::string& url) {
    auto& state = *state_;
    if (state.picture && state.pictured == state.document) return state.picture;
    if (state.told != state.document) {
        state.told = state.document;
        std::fprintf(stderr,
                     "menolia: %s opened a dialog before it was drawn; held by the dialog, it draws nothing, and the "
                     "picture shows no page under the dialog\n",
                     url.c_str());
    }
    return nullptr;
}

} // namespace web
