// The TTC content the maker's service hands out: the essential guide and the video address.
#include "fertility/MNTtcService.h"

#include "online/MNWebService.h"

using nlohmann::json;

// A reply of an unexpected shape does not count as a failure: completion still runs, here with an
// empty list.
std::shared_ptr<MNServiceTask> MNTtcService::getEssentialGuideOnCompletion(
    std::function<void(const std::vector<TTCGuide>&)> completion, std::function<void(const foundation::Error&)> failure) {
    return MNWebService::sharedService().get(
        "api/v2/ttc/guide.json",
        [completion = std::move(completion)](const json& reply) {
            std::vector<TTCGuide> guides;
            if (reply.is_array()) {
                for (const json& element : reply) {
                    // Points into the reply instead of copying the object, so it holds only while
                    // the reply does; null marks an element without a usable guide.
                    const json* guide = nullptr;
                    if (element.is_object())
                        if (auto it = element.find("guide"); it != element.end() && it->is_object()) guide = &*it;
                    // For [{"guide": {}}, 7] the list gets two entries, the second a default
                    // TTCGuide.
                    guides.push_back(guide ? TTCGuide::initWithDictionary(*guide) : TTCGuide{});
                }
            }
            if (completion) completion(guides);
        },
        std::move(failure));
}

std::shared_ptr<MNServiceTask> MNTtcService::getAboutVideoURLOnCompletion(
    std::function<void(const std::optional<std::string>&)> completion,
    std::function<void(const foundation::Error&)> failure) {
    return MNWebService::sharedService().get(
        "api/v2/ttc/about_video_url.json",
        [completion = std::move(completion)](const json& reply) {
            std::optional<std::string> url;
            // The type is checked before the conversion because get<std::string>() throws on a
            // number or null; such a value leaves url without a value.
            if (reply.is_object())
                if (auto it = reply.find("about_video_url"); it != reply.end() && it->is_string())
                    url = it->get<std::string>();
            if (completion) completion(url);
        },
        std::move(failure));
}
