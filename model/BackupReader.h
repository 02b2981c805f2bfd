#pragma once
// Reads a backup or partner document into an element tree. These documents come from outside
// (a download, a partner's upload), so the parser loads no DTD, substitutes no entities, never
// touches the network and refuses documents past generous size and depth limits; an entity
// reference that is left unsubstituted contributes nothing to a text.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct _xmlDoc;
struct _xmlNode;

class BackupXmlDocument {
public:
    struct Limits {
        std::uintmax_t maxBytes = 256ull * 1024 * 1024;
        int maxDepth = 32; // elements nested inside the root element count from 1
    };
    using Node = const _xmlNode*;

    // None when the file cannot be read, is larger than the limit, is not well-formed UTF-8
    // XML, has no root element or nests deeper than the limit.
    static std::unique_ptr<BackupXmlDocument> parseFile(const std::filesystem::path& path, const Limits& limits);
    static std::unique_ptr<BackupXmlDocument> parseFile(const std::filesystem::path& path) {
        return parseFile(path, Limits());
    }
    static std::unique_ptr<BackupXmlDocument> parseMemory(const std::string& text, const Limits& limits);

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

private:
    explicit BackupXmlDocument(_xmlDoc* doc) : doc_(doc) {}
    static std::unique_ptr<BackupXmlDocument> accept(_xmlDoc* doc, const Limits& limits);

    _xmlDoc* doc_;
};
