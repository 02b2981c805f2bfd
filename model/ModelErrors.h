#pragma once
// The error domain of the records' validation.

inline constexpr const char* MNErrorDomain = "MNErrorDomain";

enum MNErrorCode : long {
    MNErrorDateAlreadyLogged = 1,     // "That date is already logged."
    MNErrorDateTooFarInFuture = 2,    // "That date cannot be saved because it is too far in the future."
    MNErrorSaveFailed = 3,            // writing the validated record failed; no message
    MNErrorPregnancyModeOn = 4,       // "If your pregnancy is over, turn off pregnancy mode."
};
