#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace biometrics {

enum class BiometryType { None, TouchID, FaceID };
enum class EvaluationResult { Success, Failure, Cancel };

// The device owner's biometric check (a fingerprint or a face). This machine has no sensor: the
// state is read, at every question, from "biometrics.json" in the data folder, which scripts and
// tests write:
//
//   {"available": true, "type": "touchid" | "faceid", "result": "success" | "failure" | "cancel"}
//
// A missing or unreadable file, or one without "available": true, means no biometric unlock.
class Context {
public:
    // The device can check its owner biometrically.
    bool canEvaluatePolicy() const;
    // What kind of check; None when it cannot check.
    BiometryType biometryType() const;
    // Asks for the check with `reason` shown to the user; `reply` runs on a worker thread, never
    // before this returns. Without a sensor the answer is a failure.
    void evaluatePolicy(const std::string& reason, std::function<void(EvaluationResult)> reply) const;

    // The state file.
    static std::filesystem::path stateFile();
    // Tests and scripts: writes the state file (type None: not available).
    static bool setState(BiometryType type, EvaluationResult result = EvaluationResult::Success);
};

} // namespace biometrics
