#pragma once
#include <string>

// On a computer the device settings' delete passcode switch is this option of the program; the
// passcode help and the lock both name it from here.
inline constexpr const char* DeletePasscodeOption = "--delete-passcode";

// The command line that starts the program on the current data folder with the option: the folder
// is named unless it is the default one, as one word of the shell.
std::string deletePasscodeCommand();

// `bytes` as one word of a POSIX shell that, pasted, gives back exactly these bytes. The text is
// UTF-8 with no control characters, fit to be shown: bytes that are not are written as \xHH
// inside $'...'.
std::string shellWord(const std::string& bytes);
