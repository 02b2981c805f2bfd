#include "online/StorageErrorCode.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// No network, no DTD loading, no entity substitution, errors not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool named(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* childElement(const xmlNode* parent, const char* name) {
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (named(child, name)) return child;
    }
    return nullptr;
}

// The element's own text; anything but text in it (an element, an entity reference) makes it unreadable.
std::optional<std::string> plainText(const xmlNode* element) {
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) return std::nullopt;
        if (child->content) text += reinterpret_cast<const char*>(child->content);
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<std::string> storageErrorCode(std::string_view body) {
    if (body.empty() || body.size() > kStorageErrorBodyLimit) return std::nullopt;
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, kParseOptions), &xmlFreeDoc);
    // A document type could declare entities; error bodies never carry one.
    if (!doc || doc->intSubset || doc->extSubset) return std::nullopt;
    const xmlNode* error = xmlDocGetRootElement(doc.get());
    if (named(error, "ErrorResponse")) error = childElement(error, "Error");
    if (!named(error, "Error")) return std::nullopt;
    const xmlNode* code = childElement(error, "Code");
    if (!code) return std::nullopt;
    return plainText(code);
}
