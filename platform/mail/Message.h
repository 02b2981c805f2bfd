#pragma once
#include <string>
#include <vector>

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

} // namespace mail
