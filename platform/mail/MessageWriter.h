#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/mail/Message.h"

namespace mail {

// The message as an RFC 5322 / MIME text (multipart/mixed when it has attachments, which are
// base64-encoded), marked unsent (X-Unsent: 1) so that a mail program opens it as a draft to
// send. Line breaks or quotes in headers and file names cannot break the structure.
std::string renderMessage(const Message& message, foundation::Date date);
// The same text written to the open file `fd` as it is made, a piece at a time: the message is
// never held whole. False with errno set when a write fails.
bool writeMessage(const Message& message, foundation::Date date, int fd);
// The size of `bytes` bytes as a message's base64, in lines of 76 ended by CRLF.
std::uintmax_t base64Size(std::uintmax_t bytes);

} // namespace mail
