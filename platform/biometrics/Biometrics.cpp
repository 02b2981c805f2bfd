/*
 * Turns a JSON file into the answers of a biometric check. Each query goes through readState,
 * which parses the file afresh and keeps nothing between calls, so two queries in a row can differ
 * if the file changes in between. evaluatePolicy settles its result on the calling thread and
 * leaves only the delivery to a background thread.
 */
#include "platform/biometrics/Biometrics.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"

namespace biometrics {

namespace {

struct State {
    BiometryType type = BiometryType::None;
    EvaluationResult result = EvaluationResult::Failure;
};

// Starts from None and Failure, so each early return means "not available". {"available": true}
// alone gives TouchID with Failure, since a missing or unknown type counts as touchid and a
// missing or unknown result as failure.
State readState() {
    State state;
    auto text = foundation::readFile(Context::stateFile());
    if (!text) return state;
    // With exceptions off, malformed text gives a discarded value, which the object test below
    // turns away.
    auto file = nlohmann::json::parse(*text, nullptr, false);
    if (!file.is_object()) return state;
    auto available = file.find("available");
    if (available == file.end() || !available->is_boolean() || !available->get<bool>()) return state;
    auto type = file.find("type");
    const std::string kind = type != file.end() && type->is_string() ? type->get<std::string>() : "touchid";
    state.type = kind == "faceid" ? BiometryType::FaceID : BiometryType::TouchID;
    auto result = file.find("result");
    const std::string answer = result != file.end() && result->is_string() ? result->get<std::string>() : "failure";
    state.result = answer == "success"  ? EvaluationResult::Success
                   : answer == "cancel" ? EvaluationResult::Cancel
                                        : EvaluationResult::Failure;
    return state;
}

} // namespace

std::filesystem::path Context::stateFile() { return foundation::Folders::data() / "biometrics.json"; }

bool Context::canEvaluatePolicy() const { return readState().type != BiometryType::None; }

BiometryType Context::biometryType() const { return readState().type; }

void Context::evaluatePolicy(const std::string&, std::function<void(EvaluationResult)> reply) const {
    const State state = readState();
    const EvaluationResult result = state.type == BiometryType::None ? EvaluationResult::Failure : state.result;
    // The result is captured by value, so a file rewritten before the reply runs does not alter
    // it.
    foundation::dispatchBackground([reply = std::move(reply), result] {
        if (reply) reply(result);
    });
}

bool Context::setState(BiometryType type, EvaluationResult result) {
    nlohmann::json file = {{"available", type != BiometryType::None}};
    // For None, `result` is dropped and the file holds just "available": false.
    if (type != BiometryType::None) {
        file["type"] = type == BiometryType::FaceID ? "faceid" : "touchid";
        file["result"] = result == EvaluationResult::Success  ? "success"
                         : result == EvaluationResult::Cancel ? "cancel"
                                                              : "failure";
    }
    return foundation::writeFileAtomically(stateFile(), foundation::jsonForReaders(file));
}

} // namespace biometrics
