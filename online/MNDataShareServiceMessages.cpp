// The partner-message calls of the data-share service.
#include <algorithm>
#include <cctype>

#include "online/MNCompanionMessage.h"
#include "online/MNDataShareService.h"
#include "online/MNServiceTask.h"
#include "online/MNUserInfo.h"
#include "online/MNWebService.h"

using foundation::Error;
using nlohmann::json;

namespace {

// Ids go into request paths and queries: only plain digits may.
bool isMessageID(const std::string& id) {
    // Twenty digits is the length of the largest unsigned 64-bit value, 18446744073709551615. "42"
    // passes, while "", "-5" and "4/2" are refused. The lambda takes unsigned char because isdigit
    // is undefined for negative char values.
    return !id.empty() && id.size() <= 20 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Reports the refusal at once, so the failure block has already run when the caller receives the
// null task. No request is sent on this path.
std::shared_ptr<MNServiceTask> refuseID(const MNDataShareService::Failure& failure) {
    if (failure) failure(Error(URLErrorDomain, -1000, {{"NSLocalizedDescription", "bad URL"}}));
    return nullptr;
}

// Post and edit replies wrap the message in an outer "companion_message" object, which is taken
// off here.
MNCompanionMessage messageOf(const json& reply) {
    return MNCompanionMessage::initWithDictionary(mnjson::member(reply, "companion_message"));
}

// Tests for an empty block when the error arrives, so callers may leave the failure out and the
// web service still gets something it can call.
MNWebService::Failure passOn(MNDataShareService::Failure failure) {
    return [failure](const Error& error) {
        if (failure) failure(error);
    };
}

} // namespace

std::shared_ptr<MNServiceTask> MNDataShareService::fetchCompanionMessagesAfterID(const std::string& afterID,
                                                                                 const std::string& beforeID,
                                                                                 PageCompletion completion,
                                                                                 Failure failure) {
    // Both bounds are required: an empty beforeID is refused like a malformed one, so neither can
    // be left open. Plain digits also need no escaping in the query.
    if (!isMessageID(afterID) || !isMessageID(beforeID)) return refuseID(failure);
    return MNWebService::sharedService().get(
        "api/v2/companion_messages.json?after_id=" + afterID + "&before_id=" + beforeID,
        [completion](const json& reply) {
            MNCompanionMessagePage page;
            const json& list = mnjson::member(reply, "companion_messages");
            // A reply without a proper list still counts as success and hands the completion a
            // page with no messages. Each element carries its own "companion_message" wrapper.
            if (list.is_array())
                for (const auto& item : list)
                    page.companionMessages.push_back(MNCompanionMessage::initWithDictionary(
                        mnjson::member(item, "companion_message")));
            const json& previous = mnjson::member(reply, "previous");
            // The flag may come as a boolean or a number: true and 1 give true, 0 gives false.
            // Anything else, such as a string, null or a missing value, also gives false.
            page.shouldLoadPrevious = previous.is_boolean() ? previous.get<bool>()
                                                            : previous.is_number() && previous.get<double>() != 0;
            if (completion) completion(page);
        },
        passOn(failure));
}

std::shared_ptr<MNServiceTask> MNDataShareService::postCompanionMessage(const std::optional<std::string>& content,
                                                                        const json& mediaItem,
                                                                        MessageCompletion completion, Failure failure) {
    // The content field is sent even when there is no text, as an empty string, so a message with
    // only a media item has the same form.
    MNParameters fields{{"companion_message[content]", content.value_or("")}};
    // Only an object adds the media fields; null leaves them out. A name that is not a string is
    // sent as "", and a size that cannot be read as "0". Just the description of the item goes up
    // here, not its bytes.
    if (mediaItem.is_object()) {
        const json& name = mnjson::member(mediaItem, "name");
        const auto size = mnjson::integer(mnjson::member(mediaItem, "file_size"));
        fields.emplace_back("media_item[name]", name.is_string() ? name.get<std::string>() : std::string());
        fields.emplace_back("media_item[file_size]", std::to_string(size.value_or(0)));
    }
    return MNWebService::sharedService().post(
        "api/v2/companion_messages.json", fields, {},
        [completion](const json& reply) {
            if (completion) completion(messageOf(reply));
        },
        passOn(failure));
}

std::shared_ptr<MNServiceTask> MNDataShareService::deleteCompanionMessageWithID(const std::string& messageID,
                                                                                Completion completion,
                                                                                Failure failure) {
    // Checked before the path is built, so the id stays a single path segment: "42" gives
    // api/v2/companion_messages/42.json.
    if (!isMessageID(messageID)) return refuseID(failure);
    return MNWebService::sharedService().deletePath(
        "api/v2/companion_messages/" + messageID + ".json",
        [completion](const json&) {
            if (completion) completion();
        },
        passOn(failure));
}

std::shared_ptr<MNServiceTask> MNDataShareService::editCompanionMessageWithID(const std::string& messageID,
                                                                              const std::string& content,
                                                                              MessageCompletion completion,
                                                                              Failure failure) {
    if (!isMessageID(messageID)) return refuseID(failure);
    // Only the id is checked; the content goes out as given, even when empty. The completion
    // receives the message as the server returned it.
    return MNWebService::sharedService().put(
        "api/v2/companion_messages/" + messageID + ".json", {{"companion_message[content]", content}}, {},
        [completion](const json& reply) {
            if (completion) completion(messageOf(reply));
        },
        passOn(failure));
}
