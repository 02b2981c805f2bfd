/*
 * Builds a request path from a format and its values and hands it to the shared web service under
 * the chosen verb. send calls pathWithFormat first; when no path comes back, refuse makes a task
 * of its own and queues the failure, so the web service is not called at all.
 */
#include "community/service/MNSocialRequest.h"

#include <atomic>

#include "model/TextFunctions.h"
#include "platform/foundation/RunLoop.h"

namespace MNSocialRequest {

namespace {

foundation::Error badPath(const std::string& description) {
    return foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL, description);
}

// A request refused before it was sent; its failure is still to come on the main loop.
class RefusedRequest : public MNCancellable {
public:
    void cancel() override { cancelled = true; }
    // Set by cancel and read when the queued failure runs; being atomic, it may be set from
    // another thread.
    std::atomic<bool> cancelled{false};
};

// The text a value stands for in the path, or none.
std::optional<std::string> pathText(const MNPathValue& value) {
    if (value.kind == MNPathValue::Kind::Number) return std::to_string(value.numberValue);
    // Percent-escaping leaves dots alone, so ".." in "a/%@/b" would give "a/../b", which resolves
    // to "b". A Text value may be empty or dots.
    if (value.kind == MNPathValue::Kind::ID && (value.text.empty() || value.text == "." || value.text == ".."))
        return std::nullopt;
    const std::string escaped = URLEscapedString(value.text);
    if (escaped.empty() && !value.text.empty()) return std::nullopt; // not UTF-8
    return escaped;
}

} // namespace

std::optional<std::string> pathWithFormat(const std::string& format, const std::vector<MNPathValue>& values,
                                          foundation::Error* error) {
    auto fail = [error](const std::string& description) -> std::optional<std::string> {
        if (error) *error = badPath(description);
        return std::nullopt;
    };
    std::string path;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            path += format[i];
            continue;
        }
        // "%%" gives one percent sign and takes no value: "%%d" comes out as "%d".
        if (format.compare(i, 2, "%%") == 0) {
            path += '%';
            ++i;
            continue;
        }
        std::size_t length = 0;
        // None of these is a prefix of another, so one at most matches. The placeholder does not
        // choose the conversion; the value's kind does, in pathText.
        for (const char* placeholder : {"%@", "%d", "%ld", "%lld"})
            if (format.compare(i, std::char_traits<char>::length(placeholder), placeholder) == 0)
                length = std::char_traits<char>::length(placeholder);
        if (length == 0) return fail("The request path has an unknown placeholder.");
        if (next >= values.size()) return fail("The request path lacks a value.");
        auto text = pathText(values[next++]);
        if (!text) return fail("The request names no valid item.");
        path += *text;
        // The loop's own ++i makes the last step: "%ld" has length 3, so i moves 2 here and 1
        // there.
        i += length - 1;
    }
    if (next != values.size()) return fail("The request path has a value too many.");
    return path;
}

std::shared_ptr<MNServiceTask> refuse(const foundation::Error& error, MNWebService::Failure failure) {
    auto refused = std::make_shared<RefusedRequest>();
    auto task = MNServiceTask::serviceTaskWithType(MNServiceTask::SessionTask);
    task->setContext(refused);
    // The block shares `refused` with the task and tests the flag when it runs, so a cancel made
    // after queuing still silences the failure.
    foundation::dispatchMain([refused, error, failure = std::move(failure)] {
        if (!refused->cancelled && failure) failure(error);
    });
    return task;
}

std::shared_ptr<MNServiceTask> send(Method method, const std::string& format, const std::vector<MNPathValue>& values,
                                    const MNParameters& fields, MNWebService::JSONCompletion completion,
                                    MNWebService::Failure failure) {
    foundation::Error error;
    const auto path = pathWithFormat(format, values, &error);
    if (!path) return refuse(error, std::move(failure));
    MNWebService& service = MNWebService::sharedService();
    // `fields` goes out with POST and PUT only; GET and DELETE ignore it.
    switch (method) {
    case Method::GET: return service.get(*path, std::move(completion), std::move(failure));
    case Method::DELETE: return service.deletePath(*path, std::move(completion), std::move(failure));
    case Method::POST: return service.post(*path, fields, {}, std::move(completion), std::move(failure));
    case Method::PUT: return service.put(*path, fields, {}, std::move(completion), std::move(failure));
    }
    return nullptr;
}

} // namespace MNSocialRequest
