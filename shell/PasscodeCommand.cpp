#include "shell/PasscodeCommand.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Folders.h"

namespace {

namespace fs = std::filesystem;

bool plainCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
}

// The length of the UTF-8 character at `at` that is fit to be shown; 0 for a byte that starts
// none, and for the control characters (C0, DEL, C1).
std::size_t showableCharacter(const std::string& text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return c >= 0x20 && c != 0x7f ? 1 : 0;
    std::size_t length;
    char32_t code;
    if ((c & 0xe0) == 0xc0) length = 2, code = c & 0x1f;
    else if ((c & 0xf0) == 0xe0) length = 3, code = c & 0x0f;
    else if ((c & 0xf8) == 0xf0) length = 4, code = c & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are no characters.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code >= 0x80 && code <= 0x9f) return 0;
    return length;
}

// The folder as the shell should name it: whole, from the root, in its simplest spelling.
fs::path spelled(const fs::path& folder) {
    std::error_code ec;
    fs::path whole = fs::absolute(folder, ec);
    if (ec) whole = folder;
    whole = whole.lexically_normal();
    if (!whole.has_filename() && whole.has_relative_path()) whole = whole.parent_path();
    return whole;
}

bool isDefaultFolder(const fs::path& folder) {
    const fs::path standard = foundation::Folders::defaultDataFolder();
    std::error_code ec;
    return fs::equivalent(folder, standard, ec) || spelled(folder) == spelled(standard);
}

} // namespace

std::string shellWord(const std::string& bytes) {
    bool plain = !bytes.empty(), showable = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = showableCharacter(bytes, at);
        if (length != 1 || !plainCharacter(static_cast<unsigned char>(bytes[at]))) plain = false;
        if (length == 0) {
            showable = false;
            break;
        }
        at += length;
    }
    if (plain) return bytes;
    if (showable) {
        std::string out = "'";
        for (char c : bytes) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    // Within $'...' a quote and an exclamation mark are escaped too, so that an interactive
    // shell's history expansion, which knows nothing of $'...', sees no word to expand.
    std::string out = "$'";
    char escaped[5];
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = showableCharacter(bytes, at);
        const char c = bytes[at];
        if (length == 0 || c == '\'' || c == '!') {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
            at += 1;
        } else if (c == '\\') {
            out += "\\\\";
            at += 1;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out + "'";
}

std::string deletePasscodeCommand() {
    const fs::path folder = foundation::Folders::data();
    std::string command = "menolia ";
    // Someone who starts it on a folder of their own gets back into that one, not the default.
    if (!folder.empty() && !isDefaultFolder(folder)) command += "--data " + shellWord(spelled(folder).string()) + " ";
    return command + DeletePasscodeOption;
}
