#pragma once
// The phone's photo library as an image manager sees it: pictures known by a reference
// address, requested at a target size and answered later on the main loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

using PhotoRequestID = std::int32_t;

// What a request hears, once: the picture (none when the address names no picture of the
// library), or `cancelled` after cancelImageRequest.
struct PhotoRequestResult {
    ImageRef image;
    bool cancelled = false;
    PhotoRequestID requestID = 0;
};

class PhotoLibrary {
public:
    using ResultHandler = std::function<void(const PhotoRequestResult& result)>;

    // "assets-library://asset/<file name>" of a picture of the image picker's library folder.
    static std::string referenceURL(const std::filesystem::path& picture);
    // Asks for the picture of the library that `reference` names, scaled to fit `targetSize`
    // pixels keeping its aspect (never enlarged). Answers after the delay on the main loop's
    // clock; the identifier is positive and new for each request.
    static PhotoRequestID requestImage(const std::string& reference, Size targetSize, ResultHandler handler);
    // The request's handler hears `cancelled` at the next turn of the loop instead of the picture.
    static void cancelImageRequest(PhotoRequestID requestID);
    // Seconds between a request and its answer (0.3 unless set); tests lengthen it.
    static void setAnswerDelay(double seconds);
    static double answerDelay();
    // Requests still waiting for their answer.
    static int pendingRequests();
    // Tests: forgets the waiting requests and the delay.
    static void reset();
};

} // namespace ui
