#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNServiceTask.h"
#include "online/MNWebService.h"
#include "platform/foundation/Error.h"

// One value put into a community request path. Ids and texts come from callers and from the
// server's replies, so they are percent-escaped: an id holding "/" or "?" must not reach
// another endpoint. Numbers are written as they are.
struct MNPathValue {
    enum class Kind { ID, Text, Number };
    Kind kind = Kind::Text;
    std::string text;
    std::int64_t numberValue = 0;

    // A path segment: empty, "." and ".." are refused.
    static MNPathValue id(std::string text) { return {Kind::ID, std::move(text), 0}; }
    // A value inside a query or a segment: a date, a search text.
    static MNPathValue value(std::string text) { return {Kind::Text, std::move(text), 0}; }
    static MNPathValue number(std::int64_t number) { return {Kind::Number, {}, number}; }
};

// The conventions every request of the community client follows: the path from the operation's
// format (placeholders "%@", "%d", "%ld" take the values in order), the web service's verb with
// its accepted statuses, form fields and no files, the reply handed over as the web service
// parsed it, its errors unchanged, and the task returned. Completion and failure come on the
// main loop; a cancelled task calls neither.
namespace MNSocialRequest {

enum class Method { GET, POST, PUT, DELETE };

// The path, or none with `error` set (URLErrorDomain, URLErrorBadURL) when an id is empty, "."
// or "..", a text does not escape, or the values do not fit the placeholders.
std::optional<std::string> pathWithFormat(const std::string& format, const std::vector<MNPathValue>& values,
                                          foundation::Error* error = nullptr);

// A request refused before sending: its failure comes with `error` on the main loop, unless the
// returned task is cancelled first.
std::shared_ptr<MNServiceTask> refuse(const foundation::Error& error, MNWebService::Failure failure);

// Sends the request; a path that cannot be made fails on the main loop and sends nothing.
std::shared_ptr<MNServiceTask> send(Method method, const std::string& format, const std::vector<MNPathValue>& values,
                                    const MNParameters& fields, MNWebService::JSONCompletion completion,
                                    MNWebService::Failure failure);

// The same, with the reply turned into the completion's value by `convert`.
template <class Value>
std::shared_ptr<MNServiceTask> send(Method method, const std::string& format, const std::vector<MNPathValue>& values,
                                    const MNParameters& fields, std::function<Value(const nlohmann::json&)> convert,
                                    std::function<void(const Value&)> completion, MNWebService::Failure failure) {
    return send(
        method, format, values, fields,
        [convert = std::move(convert), completion = std::move(completion)](const nlohmann::json& reply) {
            if (completion) completion(convert(reply));
        },
        std::move(failure));
}

} // namespace MNSocialRequest
