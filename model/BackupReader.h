#pragma once
// Reads a backup or partner document into an element tree. These documents come from outside
// (a download, a partner's upload), so the parser loads no DTD, substitutes no entities, never
// touches the network and refuses documents past generous size and depth limits; an entity
// reference that is left unsubstituted contributes nothing to a text. Before the parser sees a
// document, a linear scan refuses markup that would cost the parser quadratic time (see Limits).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;
struct _xmlTextReader;

class BackupXmlDocument {
public:
    struct Limits {
        std::uintmax_t maxBytes = 256ull * 1024 * 1024;
        int maxDepth = 32; // elements nested inside the root element count from 1
        // The parser compares each attribute of a tag with every earlier one. The documents
        // carry one attribute, on the root.
        int maxAttributes = 8;
        // A document type declaration is no part of the format. A small one is read (its
        // entities are left empty); it may not declare attribute defaults or parameter
        // entities, whose cost the parser pays at every tag, and its entity texts, whose tags
        // the scan cannot see, are bounded by this size.
        std::size_t maxDeclarationBytes = 16 * 1024;
    };
    using Node = const _xmlNode*;

    // None when the file cannot be read, is larger than the limit, is not well-formed UTF-8
    // XML, has no root element, nests deeper than the limit or breaks one of the other limits.
    // A UTF-8 byte-order mark in front is skipped.
    static std::unique_ptr<BackupXmlDocument> parseFile(const std::filesystem::path& path, const Limits& limits);
    static std::unique_ptr<BackupXmlDocument> parseFile(const std::filesystem::path& path) {
        return parseFile(path, Limits());
    }
    // The same for a document in memory.
    static std::unique_ptr<BackupXmlDocument> parseMemory(std::string_view bytes, const Limits& limits);
    static std::unique_ptr<BackupXmlDocument> parseMemory(std::string_view bytes) {
        return parseMemory(bytes, Limits());
    }

    ~BackupXmlDocument();
    BackupXmlDocument(const BackupXmlDocument&) = delete;
    BackupXmlDocument& operator=(const BackupXmlDocument&) = delete;

    Node root() const;

    // ---- Elements ----
    static std::string name(Node element);
    // The value of the element's first attribute, whatever its name; none without one.
    static std::optional<std::string> firstAttributeValue(Node element);
    // The first child element of that name; nullptr when there is none.
    static Node firstChildNamed(Node element, const char* name);
    // Child elements in document order (text between them is skipped); nullptr at the end.
    static Node firstChildElement(Node element);
    static Node nextSiblingElement(Node element);
    // The element's own text and CDATA children joined, without CDATA markers; empty when none.
    static std::string text(Node element);
    // The text of the first child of that name; empty when there is no such child.
    static std::string fieldText(Node element, const char* name);

    // The bytes of a document file, read whole into memory of their own.
    class FileBytes {
    public:
        explicit FileBytes(std::size_t size) : data_(new char[size]), size_(size) {}
        char* data() { return data_.get(); }
        std::string_view view() const { return {data_.get(), size_}; }

    private:
        std::unique_ptr<char[]> data_;
        std::size_t size_;
    };
    // The bytes of a document file for the parser: none when the file cannot be read, is no
    // regular file, is empty or is larger than the limit.
    static std::optional<FileBytes> fileBytes(const std::filesystem::path& path, const Limits& limits);
    // The bytes without a UTF-8 byte-order mark in front.
    static std::string_view withoutByteOrderMark(std::string_view bytes);
    // The checks made before the parser sees the bytes (the mark already removed): size and the
    // markup scan.
    static bool acceptableBytes(std::string_view bytes, const Limits& limits);

private:
    explicit BackupXmlDocument(_xmlDoc* doc) : doc_(doc) {}
    static std::unique_ptr<BackupXmlDocument> accept(_xmlDoc* doc, const Limits& limits);

    _xmlDoc* doc_;
};

// Reads the same documents one entry at a time, with the same parser options, checks and
// limits, so that a long history never stands in memory as a whole tree. An entry (a child
// element of a section, a section being a child element of the root) is handed over expanded
// with its subtree, which is freed once the reader moves on. Whether the document is
// well-formed is known only at its end (`finish`): a caller keeps what it read from an entry
// provisional until then.
class BackupXmlStream {
public:
    using Limits = BackupXmlDocument::Limits;
    using Node = BackupXmlDocument::Node;

    // None when the bytes fail the checks made before parsing. The bytes must outlive the
    // stream; a UTF-8 byte-order mark in front is skipped.
    static std::unique_ptr<BackupXmlStream> open(std::string_view bytes, const Limits& limits);
    static std::unique_ptr<BackupXmlStream> open(std::string_view bytes) { return open(bytes, Limits()); }
    ~BackupXmlStream();
    BackupXmlStream(const BackupXmlStream&) = delete;
    BackupXmlStream& operator=(const BackupXmlStream&) = delete;

    // The root element, without its children (its attributes are there); nullptr when the
    // document has none or breaks off before it.
    Node root();
    // The next child element of the root, its subtree not yet read; nullptr after the last
    // one or on an error. What is left of the previous section is passed over.
    Node nextSection();
    // The next child element of the current section, expanded with its subtree; valid until the
    // next call. nullptr at the end of the section or on an error.
    Node nextEntry();
    // Reads what is left of the document: true when the whole of it was well-formed and within
    // the limits.
    bool finish();

private:
    BackupXmlStream(_xmlTextReader* reader, const Limits& limits) : reader_(reader), limits_(limits) {}
    // One step of the reader, refusing an element nested deeper than the limit; false at the
    // end or on an error.
    bool read();
    // Passes over the current node and its subtree, with the same check.
    bool skip();
    bool fail();

    _xmlTextReader* reader_;
    Limits limits_;
    bool entryOpen_ = false; // the current node is an entry handed out expanded
    enum class Place { Start, Root, InRoot, SectionStart, InSection, RootEnd, Failed } place_ = Place::Start;
};
