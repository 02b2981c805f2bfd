#pragma once
// Mail files read back through the program's own reader, part by part, as the restore reads them.

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/MessageReader.h"
#include "tests/support/TestEnvironment.h"

namespace testsupport {

// The addresses of a header field, split at its commas.
inline std::vector<std::string> mailAddresses(const std::string& field) {
    std::vector<std::string> out;
    std::string piece;
    for (std::size_t i = 0; i <= field.size(); ++i) {
        if (i < field.size() && field[i] != ',') {
            piece += field[i];
            continue;
        }
        const std::size_t from = piece.find_first_not_of(" 	");
        if (from != std::string::npos) out.push_back(piece.substr(from, piece.find_last_not_of(" 	") - from + 1));
        piece.clear();
    }
    return out;
}

// What the reader comes to when it takes the `index`th part of the message file (in the order
// it meets them), the part's decoded bytes in `data`; none when no scratch file can be made.
inline std::optional<mail::Unpacked> mailPart(const std::filesystem::path& file, std::size_t index, std::string& data) {
    const int fd = ::memfd_create("mail-part", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t seen = 0;
    mail::Unpacked unpacked = mail::unpackNewestAttachment(file, fd, [&](const mail::Attachment&) { return seen++ == index; });
    data.clear();
    if (unpacked.outcome == mail::Unpacked::Outcome::Taken) {
        char buffer[65536];
        ssize_t n = 0;
        for (off_t at = 0; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n) data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return unpacked;
}

// The message file as the program's reader gives it: the header's sender, recipients and subject
// (encoded words decoded), the first text part without a name as its body (line breaks as LF)
// and every other part as an attachment. None when the reader refuses it.
inline std::optional<mail::Message> readMail(const std::filesystem::path& file) {
    mail::Message message;
    bool haveText = false;
    for (std::size_t index = 0;; ++index) {
        std::string data;
        const auto unpacked = mailPart(file, index, data);
        if (!unpacked) return std::nullopt;
        if (unpacked->outcome == mail::Unpacked::Outcome::NoneTaken && index > 0) break;
        if (unpacked->outcome != mail::Unpacked::Outcome::Taken) return std::nullopt;
        if (index == 0) {
            for (const auto& [name, value] : unpacked->header) {
                if (name == "from") message.from = value;
                else if (name == "to") message.to = mailAddresses(value);
                else if (name == "cc") message.cc = mailAddresses(value);
                else if (name == "bcc") message.bcc = mailAddresses(value);
                else if (name == "subject") message.subject = mail::decodedWords(value);
            }
        }
        mail::Attachment part = unpacked->part;
        if (!haveText && part.mimeType.rfind("text/", 0) == 0 && part.fileName.empty()) {
            haveText = true;
            message.bodyIsHTML = part.mimeType == "text/html";
            for (std::size_t i = 0; i < data.size(); ++i)
                if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) message.body += data[i];
            continue;
        }
        part.data = std::move(data);
        message.attachments.push_back(std::move(part));
    }
    return message;
}

// The same of a message given as text.
inline std::optional<mail::Message> readMailText(const std::string& text) {
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "message.eml";
    std::ofstream(file, std::ios::binary) << text;
    return readMail(file);
}

} // namespace testsupport
