#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/mail/Message.h"

namespace mail {

// The moment a message's Date header names (RFC 5322, with its older forms: two-digit years,
// zone names); none when it names none.
std::optional<foundation::Date> messageDate(const std::string& header);

// A header's text with its RFC 2047 encoded words decoded, as part names are read; the space
// between two such words goes.
std::string decodedWords(const std::string& value);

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
    std::vector<std::pair<std::string, std::string>> header; // its message's fields: unfolded, names in lower case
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
