#include "model/BackupReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// No DTD loading, no entity substitution, no network, no repair of broken markup; parse
// errors are not printed. Without XML_PARSE_HUGE libxml2 keeps its own limits on text sizes,
// nesting and entity amplification. The tree is only read, so small texts may be stored
// compactly.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

void initParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Element nesting below `root`, without recursion.
int elementDepth(const xmlNode* root) {
    int deepest = 0;
    std::vector<std::pair<const xmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

std::string contentOf(const xmlNode* node) {
    return node->content ? std::string(reinterpret_cast<const char*>(node->content)) : std::string();
}

} // namespace

BackupXmlDocument::~BackupXmlDocument() {
    if (doc_) xmlFreeDoc(doc_);
}

std::unique_ptr<BackupXmlDocument> BackupXmlDocument::accept(xmlDoc* doc, const Limits& limits) {
    if (!doc) return nullptr;
    std::unique_ptr<BackupXmlDocument> document(new BackupXmlDocument(doc));
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root || elementDepth(root) > limits.maxDepth) return nullptr;
    return document;
}

std::unique_ptr<BackupXmlDocument> BackupXmlDocument::parseFile(const std::filesystem::path& path,
                                                                const Limits& limits) {
    initParserOnce();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The size is checked on the open file, so it is the file that is then read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > limits.maxBytes || info.st_size == 0) {
        ::close(fd);
        return nullptr;
    }
    xmlDoc* doc = xmlReadFd(fd, nullptr, "UTF-8", kParseOptions);
    ::close(fd);
    return accept(doc, limits);
}

std::unique_ptr<BackupXmlDocument> BackupXmlDocument::parseMemory(const std::string& text, const Limits& limits) {
    initParserOnce();
    if (text.empty() || text.size() > limits.maxBytes) return nullptr;
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions);
    return accept(doc, limits);
}

BackupXmlDocument::Node BackupXmlDocument::root() const { return xmlDocGetRootElement(doc_); }

std::string BackupXmlDocument::name(Node element) {
    return element && element->name ? std::string(reinterpret_cast<const char*>(element->name)) : std::string();
}

std::optional<std::string> BackupXmlDocument::firstAttributeValue(Node element) {
    if (!element || !element->properties) return std::nullopt;
    std::string value;
    for (const xmlNode* part = element->properties->children; part; part = part->next) {
        if (part->type == XML_TEXT_NODE) value += contentOf(part);
    }
    return value;
}

BackupXmlDocument::Node BackupXmlDocument::firstChildNamed(Node element, const char* wanted) {
    if (!element) return nullptr;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && child->name &&
            std::strcmp(reinterpret_cast<const char*>(child->name), wanted) == 0) {
            return child;
        }
    }
    return nullptr;
}

BackupXmlDocument::Node BackupXmlDocument::firstChildElement(Node element) {
    if (!element) return nullptr;
    const xmlNode* child = element->children;
    while (child && child->type != XML_ELEMENT_NODE) child = child->next;
    return child;
}

BackupXmlDocument::Node BackupXmlDocument::nextSiblingElement(Node element) {
    if (!element) return nullptr;
    const xmlNode* next = element->next;
    while (next && next->type != XML_ELEMENT_NODE) next = next->next;
    return next;
}

std::string BackupXmlDocument::text(Node element) {
    std::string value;
    if (!element) return value;
    for (const xmlNode* child = element->children; child; child = child->next) {
        // Entity references are not substituted and so add nothing.
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) value += contentOf(child);
    }
    return value;
}

std::string BackupXmlDocument::fieldText(Node element, const char* fieldName) {
    return text(firstChildNamed(element, fieldName));
}
