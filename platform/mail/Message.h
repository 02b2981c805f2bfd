#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Date.h"

namespace mail {

struct Attachment {
    std::string data;
    std::string mimeType;
    std::string fileName;
    bool operator==(const Attachment&) const = default;
};

// One e-mail as the composer holds it.
struct Message {
    std::string from; // empty: the mail program's own account fills it in
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<Attachment> attachments;
};

// The message as an RFC 5322 / MIME text (multipart/mixed when it has attachments, which are
// base64-encoded), marked unsent (X-Unsent: 1) so that a mail program opens it as a draft to send. Line breaks or quotes in headers and file names cannot break the structure.
std::string renderMessage(const Message& message, foundation::Date date);
// The same text written to the open file `fd` as it is made, a piece at a time: the message is
// never held whole. False with errno set when a write fails.
bool writeMessage(const Message& message, foundation::Date date, int fd);
// The size of `bytes` bytes as a message's base64, in lines of 76 ended by CRLF.
std::uintmax_t base64Size(std::uintmax_t bytes);
// Reads a message that renderMessage wrote (or one of the same simple shape): the recipients,
// the subject (encoded words decoded), the first text part as body and every other part as an
// attachment. nullopt when the text is no such message.
std::optional<Message> parseMessage(const std::string& text);

// Reads the message file `file` a piece at a time and writes the decoded bytes of the one part
// `accept` takes to the open file `into`: however large the message, only a few small buffers of
// it are held. Nested multiparts and forwarded messages are walked through; text, alternative and
// other parts `accept` does not take are passed over. `accept` sees each part's type and name
// before any of it is written. Answers the taken part (no data) when the message is whole up to
// its closing lines and exactly one part, in base64 that decodes, was taken. Otherwise nullopt,
// with `writeError` telling why writing failed, and `noneTaken` set when the message was sound
// but no part was taken; what was written to `into` is then the caller's to throw away.
std::optional<Attachment> unpackOnlyAttachment(const std::filesystem::path& file, int into,
                                               const std::function<bool(const Attachment&)>& accept,
                                               std::error_code* writeError = nullptr, bool* noneTaken = nullptr);

} // namespace mail
