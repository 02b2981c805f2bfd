#pragma once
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
// Reads a message that renderMessage wrote (or one of the same simple shape): the recipients,
// the subject (encoded words decoded), the first text part as body and every other part as an
// attachment. nullopt when the text is no such message.
std::optional<Message> parseMessage(const std::string& text);

// Reads the message file `file` (of the shape parseMessage reads) a piece at a time and writes
// the decoded bytes of its only attachment to the open file `into`: however large the message,
// only a few small buffers of it are held. `accept` sees the attachment's type and name before
// any of it is written. Answers them (no data) when the file is such a message: one attachment,
// accepted, in base64 that decodes, and the message whole up to its closing line. Otherwise
// nullopt, with `writeError` telling why writing failed, or clear when the file is no such
// message; what was written to `into` is then the caller's to throw away.
std::optional<Attachment> unpackOnlyAttachment(const std::filesystem::path& file, int into,
                                               const std::function<bool(const Attachment&)>& accept,
                                               std::error_code* writeError = nullptr);

} // namespace mail
