#include "model/BackupReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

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

// A pass over the bytes that finds what would make the parser's work grow faster than the
// document: a start tag with more attributes than the limit, or a document type declaration
// that declares attribute defaults or parameter entities or is longer than its limit. It
// follows the parser's reading of comments, CDATA sections, processing instructions and quoted
// values, so that text in them is no markup, and it visits each byte a bounded number of times.
// A document that is malformed where the scan stops counting is refused by the parser anyway.
class MarkupScan {
public:
    MarkupScan(std::string_view text, const BackupXmlDocument::Limits& limits) : text_(text), limits_(limits) {}

    bool withinLimits() {
        std::size_t at = 0;
        while ((at = text_.find('<', at)) != npos) {
            if (startsWith(at, "<!--")) {
                at = past(at + 4, "-->");
            } else if (startsWith(at, "<![CDATA[")) {
                at = past(at + 9, "]]>");
            } else if (startsWith(at, "<?")) {
                at = past(at + 2, "?>");
            } else if (startsWith(at, "<!")) {
                // Only a document type declaration parses; every such region counts.
                std::size_t end = declarationEnd(at);
                if (end == npos) return false;
                declarationBytes_ += end - at;
                if (declarationBytes_ > limits_.maxDeclarationBytes) return false;
                at = end;
            } else if (startsWith(at, "</")) {
                at = past(at + 2, ">");
            } else {
                at = startTagEnd(at);
                if (at == npos && tooManyAttributes_) return false;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    bool startsWith(std::size_t at, std::string_view prefix) const {
        return text_.compare(at, prefix.size(), prefix) == 0;
    }
    // The position after the next `marker` from `from`; npos when there is none.
    std::size_t past(std::size_t from, std::string_view marker) const {
        std::size_t found = text_.find(marker, from);
        return found == npos ? npos : found + marker.size();
    }
    // `at` is an opening quote: the position after its closing quote, or npos.
    std::size_t pastQuoted(std::size_t at) const {
        std::size_t close = text_.find(text_[at], at + 1);
        return close == npos ? npos : close + 1;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Every attribute value of a well-formed tag is quoted and nothing else in it is.
    std::size_t startTagEnd(std::size_t at) {
        int attributes = 0;
        for (std::size_t i = at + 1; i < text_.size();) {
            char c = text_[i];
            if (c == '>') return i + 1;
            if (c == '"' || c == '\'') {
                if (++attributes > limits_.maxAttributes) {
                    tooManyAttributes_ = true;
                    return npos;
                }
                i = pastQuoted(i);
                if (i == npos) return npos;
            } else {
                ++i;
            }
        }
        return npos;
    }

    // The end of the declaration at `at` ("<!" that opens no comment or CDATA section); npos
    // when it is one that is refused. Unterminated, it runs to the end of the text.
    std::size_t declarationEnd(std::size_t at) const {
        const std::size_t size = text_.size();
        std::size_t i = at + 2;
        // The name and external identifier, up to the internal subset or the end.
        while (i < size && text_[i] != '[' && text_[i] != '>') {
            if (text_[i] == '"' || text_[i] == '\'') {
                i = pastQuoted(i);
                if (i == npos) return size;
            } else {
                ++i;
            }
        }
        if (i >= size) return size;
        if (text_[i] == '>') return i + 1;
        // The internal subset: declarations, comments and processing instructions.
        for (++i; i < size;) {
            if (isSpace(text_[i])) {
                ++i;
            } else if (text_[i] == ']') {
                for (++i; i < size && isSpace(text_[i]);) ++i;
                if (i < size && text_[i] != '>') return npos;
                return i < size ? i + 1 : size;
            } else if (startsWith(i, "<!--")) {
                i = past(i + 4, "-->");
            } else if (startsWith(i, "<?")) {
                i = past(i + 2, "?>");
            } else if (startsWith(i, "<!ATTLIST")) {
                return npos;
            } else if (startsWith(i, "<!")) {
                if (startsWith(i, "<!ENTITY")) {
                    std::size_t name = i + 8;
                    while (name < size && isSpace(text_[name])) ++name;
                    if (name < size && text_[name] == '%') return npos;
                }
                // One declaration, to its end outside quoted literals.
                for (i += 2; i < size && text_[i] != '>';) {
                    i = text_[i] == '"' || text_[i] == '\'' ? pastQuoted(i) : i + 1;
                    if (i == npos) return size;
                }
                if (i < size) ++i;
            } else {
                // A parameter-entity reference, or nothing a subset may hold.
                return npos;
            }
            if (i == npos) return size;
        }
        return size;
    }

    std::string_view text_;
    const BackupXmlDocument::Limits& limits_;
    std::size_t declarationBytes_ = 0;
    bool tooManyAttributes_ = false;
};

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

std::optional<BackupXmlDocument::FileBytes> BackupXmlDocument::fileBytes(const std::filesystem::path& path,
                                                                         const Limits& limits) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // The size is checked on the open file, so it is the file that is then read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > limits.maxBytes || info.st_size == 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Read whole, for the scan to see the bytes that the parser is then given. The memory is not
    // cleared first, and pages the process does not have yet come in one go rather than a
    // fault at a time: for a long history those were the restore's largest costs after the
    // parsing itself. Memory given back earlier is taken again as it is.
    const auto size = static_cast<std::size_t>(info.st_size);
    FileBytes bytes(size);
    char* memory = bytes.data();
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) / page * page;
    // Without it (an older kernel) the pages come as they are written.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, memory + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that changed size while read is no document to trust.
    if (got != size) return std::nullopt;
    return bytes;
}

std::unique_ptr<BackupXmlDocument> BackupXmlDocument::parseFile(const std::filesystem::path& path,
                                                                const Limits& limits) {
    std::optional<FileBytes> bytes = fileBytes(path, limits);
    return bytes ? parseMemory(bytes->view(), limits) : nullptr;
}

std::string_view BackupXmlDocument::withoutByteOrderMark(std::string_view bytes) {
    // The parser refuses the mark when it reads from a file; some editors write it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    return bytes;
}

bool BackupXmlDocument::acceptableBytes(std::string_view bytes, const Limits& limits) {
    if (bytes.empty() || bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    return MarkupScan(bytes, limits).withinLimits();
}

std::unique_ptr<BackupXmlDocument> BackupXmlDocument::parseMemory(std::string_view bytes, const Limits& limits) {
    initParserOnce();
    bytes = withoutByteOrderMark(bytes);
    if (!acceptableBytes(bytes, limits)) return nullptr;
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kParseOptions);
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

// ---- BackupXmlStream -----------------------------------------------------------------------------

std::unique_ptr<BackupXmlStream> BackupXmlStream::open(std::string_view bytes, const Limits& limits) {
    initParserOnce();
    bytes = BackupXmlDocument::withoutByteOrderMark(bytes);
    if (!BackupXmlDocument::acceptableBytes(bytes, limits)) return nullptr;
    xmlTextReaderPtr reader =
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kParseOptions);
    if (!reader) return nullptr;
    return std::unique_ptr<BackupXmlStream>(new BackupXmlStream(reader, limits));
}

BackupXmlStream::~BackupXmlStream() { xmlFreeTextReader(reader_); }

bool BackupXmlStream::fail() {
    place_ = Place::Failed;
    return false;
}

bool BackupXmlStream::read() {
    if (place_ == Place::Failed) return false;
    int result = xmlTextReaderRead(reader_);
    if (result < 0) return fail();
    if (result == 0) return false;
    if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(reader_) > limits_.maxDepth) {
        return fail();
    }
    return true;
}

bool BackupXmlStream::skip() {
    if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT && !xmlTextReaderIsEmptyElement(reader_)) {
        const int depth = xmlTextReaderDepth(reader_);
        do {
            if (!read()) return false;
        } while (xmlTextReaderNodeType(reader_) != XML_READER_TYPE_END_ELEMENT || xmlTextReaderDepth(reader_) != depth);
    }
    return read();
}

BackupXmlStream::Node BackupXmlStream::root() {
    if (place_ != Place::Start) return nullptr;
    while (read()) {
        if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT) {
            place_ = xmlTextReaderIsEmptyElement(reader_) ? Place::RootEnd : Place::Root;
            return xmlTextReaderCurrentNode(reader_);
        }
    }
    fail();
    return nullptr;
}

BackupXmlStream::Node BackupXmlStream::nextSection() {
    bool moved = false;
    switch (place_) {
    case Place::Root: moved = read(); break;
    case Place::SectionStart: moved = skip(); break;
    case Place::InSection:
        // Past the rest of the section and its end tag.
        moved = true;
        if (entryOpen_) {
            entryOpen_ = false;
            moved = xmlTextReaderNext(reader_) == 1 || fail();
        }
        while (moved && xmlTextReaderDepth(reader_) > 1) moved = skip();
        moved = moved && read();
        break;
    default: return nullptr;
    }
    // Text, comments and instructions between the sections are passed over.
    while (moved) {
        if (xmlTextReaderDepth(reader_) == 0) {
            place_ = Place::RootEnd;
            return nullptr;
        }
        if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT) {
            place_ = Place::SectionStart;
            return xmlTextReaderCurrentNode(reader_);
        }
        moved = read();
    }
    // The root never ended.
    fail();
    return nullptr;
}

BackupXmlStream::Node BackupXmlStream::nextEntry() {
    bool moved = false;
    if (place_ == Place::SectionStart) {
        if (xmlTextReaderIsEmptyElement(reader_)) {
            // Nothing to read in it; the next section moves on from its start tag.
            return nullptr;
        }
        place_ = Place::InSection;
        moved = read();
    } else if (place_ == Place::InSection) {
        if (!entryOpen_) return nullptr; // at the section's end tag
        entryOpen_ = false;
        // The entry's subtree is read already; moving past it frees it.
        moved = xmlTextReaderNext(reader_) == 1 || fail();
    } else {
        return nullptr;
    }
    while (moved) {
        const int depth = xmlTextReaderDepth(reader_);
        if (depth <= 1) return nullptr; // the section's end tag
        if (xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT) {
            const xmlNode* entry = xmlTextReaderExpand(reader_);
            if (!entry || depth + elementDepth(entry) > limits_.maxDepth) break;
            entryOpen_ = true;
            return entry;
        }
        moved = read();
    }
    fail();
    return nullptr;
}

bool BackupXmlStream::finish() {
    if (place_ == Place::Start || place_ == Place::Failed) return false;
    while (read()) {
    }
    return place_ != Place::Failed;
}
