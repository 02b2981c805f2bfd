/*
 * Answers picture requests from the image picker's folder after a delay. requestImage stores the
 * handler under a new identifier; when the delay ends, the address is matched to a file, decoded,
 * shrunk and passed on through answer(). Whoever takes the handler out of the shared table, the
 * answer or a cancel, calls it, so it runs at most once.
 */
#include "platform/ui/PhotoLibrary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImagePickerController.h"

namespace ui {

namespace {

constexpr const char* kScheme = "assets-library://asset/";
constexpr double kDefaultDelay = 0.3;

struct Library {
    double delay = kDefaultDelay;
    PhotoRequestID lastID = 0;
    std::map<PhotoRequestID, PhotoLibrary::ResultHandler> waiting;
};

Library& library() {
    static Library l;
    return l;
}

// The library's picture named by the address; the name is compared with the folder's file
// names, never joined to a path.
ImageRef pictureFor(const std::string& reference) {
    if (reference.rfind(kScheme, 0) != 0) return nullptr;
    const std::string name = reference.substr(std::string(kScheme).size());
    for (const auto& path : ImagePickerController::libraryPictures()) {
        if (path.filename().string() != name) continue;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto png = gfx::Image::fromPNGData(bytes)) return png;
        return gfx::Image::fromJPEGData(bytes);
    }
    return nullptr;
}

ImageRef fitted(const ImageRef& image, Size target) {
    if (!image || target.width <= 0 || target.height <= 0) return image;
    const double w = image->pixelWidth(), h = image->pixelHeight();
    // The smaller ratio fits both sides and 1.0 rules out enlarging: 4000x3000 into 400x400 gives
    // min(1, 0.1, 0.133) = 0.1, so 400x300.
    const double factor = std::min({1.0, target.width / w, target.height / h});
    if (factor >= 1) return image;
    // A thin side must not vanish: 1000x2 at factor 0.1 would round to a height of 0 and is kept
    // at 1.
    return image->scaledToPixelSize(std::max(1, int(std::lround(w * factor))), std::max(1, int(std::lround(h * factor))));
}

void answer(PhotoRequestID id, PhotoRequestResult result) {
    auto& waiting = library().waiting;
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    // Moved out and erased before the call, so a handler may request or cancel without disturbing
    // this entry.
    auto handler = std::move(it->second);
    waiting.erase(it);
    result.requestID = id;
    if (handler) handler(result);
}

} // namespace

std::string PhotoLibrary::referenceURL(const std::filesystem::path& picture) {
    return kScheme + picture.filename().string();
}

PhotoRequestID PhotoLibrary::requestImage(const std::string& reference, Size targetSize, ResultHandler handler) {
    auto& lib = library();
    const PhotoRequestID id = ++lib.lastID;
    lib.waiting[id] = std::move(handler);
    foundation::dispatchAfter(lib.delay, [id, reference, targetSize] {
        // Looked up before any file is read: a request cancelled or reset meanwhile costs no
        // decoding.
        if (!library().waiting.count(id)) return;
        answer(id, {fitted(pictureFor(reference), targetSize), false, id});
    });
    return id;
}

void PhotoLibrary::cancelImageRequest(PhotoRequestID requestID) {
    auto& waiting = library().waiting;
    auto it = waiting.find(requestID);
    if (it == waiting.end()) return;
    // Taken out now: the picture can no longer come, whatever is due first.
    auto handler = std::move(it->second);
    waiting.erase(it);
    // Posted, not called here, so the handler does not run inside its caller's cancel.
    foundation::dispatchMain([handler, requestID] {
        if (handler) handler({nullptr, true, requestID});
    });
}

void PhotoLibrary::setAnswerDelay(double seconds) { library().delay = std::max(0.0, seconds); }
double PhotoLibrary::answerDelay() { return library().delay; }
int PhotoLibrary::pendingRequests() { return static_cast<int>(library().waiting.size()); }

void PhotoLibrary::reset() {
    // The identifiers go on counting: an answer still due must not meet a new request.
    library().waiting.clear();
    library().delay = kDefaultDelay;
}

} // namespace ui
