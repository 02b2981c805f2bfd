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

// The moment a message's Date header names (RFC 5322, with its older forms: two-digit years,
// zone names); none when it names none.
std::optional<foundation::Date> messageDate(const std::string& header);

// What unpackNewestAttachment came to.
struct Unpacked {
    enum class Outcome {
        Taken,       // `into` holds the taken part
        NotAMessage, // the file is no mail message, nor a mailbox of them
        NoneTaken,   // sound messages, none with a part `accept` takes
        Unreadable,  // a taken part cannot be read whole: the message is cut short or damaged, its
                     // encoding unknown or broken, or it has two such parts
        WriteFailed, // writing into `into` failed, as `writeError` tells
    };
    Outcome outcome = Outcome::NotAMessage;
    Attachment part;                      // the taken part's type and name (no data)
    std::string head;                     // its first bytes (up to 64)
    std::optional<foundation::Date> date; // the Date of its message
    std::size_t messages = 0;             // messages of the file that carry a part to take
    std::optional<std::size_t> index;     // the place in the file of the message taken from
    std::error_code writeError;
};

// Reads the message file `file` a piece at a time and writes the decoded bytes of the one part
// `accept` takes to the open file `into`: however large the message, only a few small buffers of
// it are held. Nested multiparts and forwarded messages are walked through; text, alternative and
// other parts `accept` does not take are passed over. `accept` sees each part's type and name
// (RFC 2231 and RFC 2047 forms decoded) before any of it is written. A part is read in base64,
// quoted-printable, 7bit, 8bit or binary. A message counts when it is whole up to its closing
// lines and exactly one of its parts was taken. A mailbox file (messages each begun by a "From "
// line) gives the part of its newest such message by the Date header, of two alike the later in
// the file. Messages at the places `passOver` names (as Unpacked::index tells them) are never
// taken, so that an older one can be had when the newest is refused. What was written to `into`
// when no part was taken is the caller's to throw away.
Unpacked unpackNewestAttachment(const std::filesystem::path& file, int into,
                                const std::function<bool(const Attachment&)>& accept,
                                const std::vector<std::size_t>& passOver = {});

} // namespace mail
