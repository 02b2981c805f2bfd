/*
 * Reads and writes Atom feeds of groups and contacts over HTTP. A fetch creates a Paging state and
 * gives it to fetchPage, which requests one page, parses it, adds its entries to the gathered feed
 * and calls itself for the next link until the chain ends. Inserts and updates send one entry and
 * read the written entry back from the reply. Requests pass through send, which checks the address
 * and adds the login, and replies pass through readRoot before their elements are read. The login
 * and the kept pages are shared by all callers, so setCredentials has to come before the request
 * it is meant for.
 */
#include "partner/GContactsClient.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "model/XmlWriter.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr const char* kAtom = "http://www.w3.org/2005/Atom";
constexpr const char* kGd = "http://schemas.google.com/g/2005";
constexpr const char* kGContact = "http://schemas.google.com/contact/2008";
constexpr const char* kPostRel = "http://schemas.google.com/g/2005#post";
// Neither the network nor a DTD nor entity substitution: a feed is outside input.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

foundation::Error badFeed(const std::string& why) {
    return foundation::Error::withDescription(GContactsErrorDomain, GContactsErrorBadFeed, why);
}

// Equality is field by field: two addresses match only when scheme, host and port all do.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// None when libcurl cannot parse the address or cannot supply one of the three parts.
// CURLU_DEFAULT_PORT fills in a port that is not written, so an https address without a port and
// the same one with 443 compare equal.
std::optional<Origin> originOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = Origin{scheme, host, port};
            // Host names ignore case, so they are lowered before they are compared. The cast
            // matters because std::tolower does not accept negative values.
            for (char& c : origin->host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The pointers start as null and curl_free accepts null, so this also covers a chain of
        // gets that stopped half way.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return origin;
}


// Works byte by byte, leaving letters, digits and - . _ ~ as they are: "a/b" becomes "a%2Fb", as
// '/' is 0x2F, whose high half picks '2' and whose low half picks 'F'. An '&' in a group id
// therefore cannot start a new query parameter.
std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte from 0x80 up picks hex digits 8 to F instead of indexing the table
    // with a negative number.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Compares the namespace itself and not the prefix, so a feed may choose its prefixes freely. An
// element without a namespace does not match.
bool isElement(const xmlNode* node, const char* ns, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           xmlStrEqual(node->ns->href, reinterpret_cast<const xmlChar*>(ns)) &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

// The library's xmlFree is a variable, whose address the program would need at its start, before
// the library is loaded: its function answers it.
void freeXml(xmlChar* value) {
    xmlFreeFunc release = nullptr;
    xmlMemGet(&release, nullptr, nullptr, nullptr);
    release(value);
}

// A missing attribute and an empty one both answer an empty string. xmlGetProp hands over its own
// copy, which has to be freed once the text is taken.
std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    freeXml(value);
    return text;
}

std::string textOf(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    freeXml(value);
    return text;
}

// Walks the direct children once and passes over those it does not know; a missing element leaves
// its field empty. A repeated id, title or edit link replaces the earlier one, while
// organizations, memberships and properties are collected in document order, which readers of the
// properties may depend on.
std::optional<GContactsEntry> readEntry(const xmlNode* node, foundation::Error* error) {
    GContactsEntry entry;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (isElement(child, kAtom, "id")) {
            entry.id = textOf(child);
        } else if (isElement(child, kAtom, "title")) {
            entry.title = textOf(child);
        } else if (isElement(child, kAtom, "link")) {
            if (attribute(child, "rel") == "edit") entry.editLink = attribute(child, "href");
        } else if (isElement(child, kGd, "organization")) {
            GContactsEntry::Organization organization{{}, attribute(child, "label")};
            for (const xmlNode* part = child->children; part; part = part->next)
                if (isElement(part, kGd, "orgName")) organization.name = textOf(part);
            entry.organizations.push_back(std::move(organization));
        } else if (isElement(child, kGContact, "groupMembershipInfo")) {
            entry.groupMemberships.push_back(attribute(child, "href"));
        } else if (isElement(child, kGd, "extendedProperty")) {
            GContactsEntry::Property property{attribute(child, "name"), attribute(child, "value")};
            // One value over the limit fails the entry and, through parseFeed, the whole page. A
            // value of exactly 65536 bytes still passes.
            if (property.value.size() > GContactsClient::maxPropertyBytes) {
                if (error) *error = badFeed("A property of the contact is too long.");
                return std::nullopt;
            }
            entry.extendedProperties.push_back(std::move(property));
        }
    }
    return entry;
}

using Document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The document's root element when it is Atom `rootName`; none (and `error`) otherwise.
const xmlNode* readRoot(const std::string& text, const char* rootName, Document& document, foundation::Error* error) {
    // Checked before the parser sees the text, which also keeps the size within the int that
    // xmlReadMemory takes.
    if (text.size() > GContactsClient::maxFeedBytes) {
        if (error) *error = badFeed("The reply is too long.");
        return nullptr;
    }
    // The caller's holder owns the tree, so the root answered below is valid only as long as that
    // holder keeps this document.
    document.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions));
    if (!document) {
        if (error) *error = badFeed("The reply is no XML.");
        return nullptr;
    }
    // A DOCTYPE leaves a subset on the document, and such a reply is refused even when it is
    // otherwise well formed.
    if (document->intSubset || document->extSubset) {
        if (error) *error = badFeed("The reply declares a document type.");
        return nullptr;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !isElement(root, kAtom, rootName)) {
        if (error) *error = badFeed("The reply is not an Atom " + std::string(rootName) + ".");
        return nullptr;
    }
    return root;
}

// The receiver splits at the first colon, so a colon may stand in the password but not in the user
// name.
std::string authorizationHeader(const std::string& username, const std::string& password) {
    return "Basic " + encoding::base64Encode(username + ":" + password);
}

} // namespace

// The state of one fetch across its pages. The callbacks of the request under way share its
// ownership, so it lives while a page is outstanding and needs no other holder.
struct GContactsClient::Paging {
    Origin origin;
    int pages = 0;
    GContactsFeed feed;
    FeedCompletion completion;
    Failure failure;
};

GContactsClient& GContactsClient::shared() {
    static GContactsClient client;
    return client;
}

// send reads these when it builds a request, so a change also applies to the remaining pages of a
// fetch that is already running.
void GContactsClient::setCredentials(std::string username, std::string password) {
    username_ = std::move(username);
    password_ = std::move(password);
}

void GContactsClient::clearCache() { kept_.clear(); }

void GContactsClient::fetchGroupFeed(FeedCompletion completion, Failure failure) {
    const auto host = MNServiceConfiguration::installedOrProduction()->contactsHost();
    auto paging = std::make_shared<Paging>();
    paging->completion = std::move(completion);
    paging->failure = std::move(failure);
    // The path is appended without a separator, so the configured host has to end in a slash.
    fetchPage(std::move(paging), host + "m8/feeds/groups/default/full?max-results=2000&showdeleted=false");
}

void GContactsClient::fetchContactFeed(const std::string& groupID, FeedCompletion completion, Failure failure) {
    const auto host = MNServiceConfiguration::installedOrProduction()->contactsHost();
    auto paging = std::make_shared<Paging>();
    paging->completion = std::move(completion);
    paging->failure = std::move(failure);
    fetchPage(std::move(paging), host + "m8/feeds/contacts/default/full?max-results=2000&showdeleted=false&group=" +
                                     percentEncoded(groupID));
}

void GContactsClient::fetchPage(std::shared_ptr<Paging> paging, const std::string& url) {
    // The first page fixes the origin that later next links must match. If its address cannot be
    // parsed the origin stays empty, and send refuses the request anyway.
    if (paging->pages == 0) {
        if (auto origin = originOf(url)) paging->origin = *origin;
    }
    ++paging->pages;
    // Kept per account: another login's feed is never taken for this one's.
    const std::string key = username_ + "\n" + url;
    const auto kept = kept_.find(key);
    // Without a kept page the tag is empty, send leaves out If-None-Match, and the service has no
    // reason to answer 304.
    const std::string etag = kept == kept_.end() ? std::string() : kept->second.etag;
    send(
        "GET", url, {},
        [this, paging, key](long status, const std::string& etag, const std::string& body) {
            std::string text;
            if (status == 304) {
                // A 304 brings no page, so the kept body is parsed again. It is looked up afresh
                // because clearCache may have run while the request was under way.
                auto it = kept_.find(key);
                if (it == kept_.end()) {
                    paging->failure(foundation::Error::withDescription(GContactsErrorDomain, status,
                                                                       "The service answered 304 without a kept feed."));
                    return;
                }
                text = it->second.body;
            } else {
                text = body;
            }
            foundation::Error error;
            auto page = parseFeed(text, &error);
            // A page that cannot be read fails the whole fetch, and entries of earlier pages are
            // not delivered. As this comes before the keeping below, an unreadable body does not
            // replace a kept page.
            if (!page) {
                paging->failure(error);
                return;
            }
            if (status != 304) {
                // A reply without an ETag cannot be asked for conditionally later, so the older
                // copy is dropped rather than left beside a newer page.
                if (etag.empty()) kept_.erase(key);
                else kept_[key] = {etag, body};
            }
            if (paging->pages == 1) paging->feed.postLink = page->postLink;
            for (auto& entry : page->entries) paging->feed.entries.push_back(std::move(entry));
            // Only pages of the same server, and not for ever.
            const auto next = page->nextLink.empty() ? std::nullopt : originOf(page->nextLink);
            // A next link to another origin, or one found on page 10 (10 < 10 is false), ends the
            // fetch as a success with the entries gathered so far.
            if (next && *next == paging->origin && paging->pages < maxPages) {
                fetchPage(paging, page->nextLink);
                return;
            }
            paging->completion(paging->feed);
        },
        [paging](const foundation::Error& error) { paging->failure(error); }, etag);
}

// Success needs the written entry in the reply: a 2xx answer whose body is not a readable entry
// goes to failure, although the service may have taken the write.
void GContactsClient::insertEntry(const std::string& postLink, const GContactsEntry& entry, bool isGroup,
                                  EntryCompletion completion, Failure failure) {
    send(
        "POST", postLink, entryDocument(entry, isGroup),
        [completion, failure](long, const std::string&, const std::string& body) {
            foundation::Error error;
            if (auto written = parseEntry(body, &error)) completion(*written);
            else failure(error);
        },
        failure);
}

void GContactsClient::updateEntry(const GContactsEntry& entry, EntryCompletion completion, Failure failure) {
    // The document gets the contact category, so this method suits contacts and not groups.
    const bool isGroup = false;
    send(
        "PUT", entry.editLink, entryDocument(entry, isGroup),
        [completion, failure](long, const std::string&, const std::string& body) {
            foundation::Error error;
            if (auto written = parseEntry(body, &error)) completion(*written);
            else failure(error);
        },
        failure);
}

void GContactsClient::send(const std::string& method, const std::string& url, const std::string& body,
                           std::function<void(long, const std::string&, const std::string&)> completion,
                           Failure failure, const std::string& ifNoneMatch) {
    const auto configuration = MNServiceConfiguration::installedOrProduction();
    // The login goes to the configured service only, and in clear only to this machine.
    const auto origin = originOf(url);
    const auto service = originOf(configuration->contactsHost());
    foundation::Error error;
    std::optional<MNURLRequest> request;
    // Post, edit and next links come out of replies, so they are held to the configured origin
    // here, before the login is attached. The two null tests must stay in front of the comparison
    // that dereferences both.
    if (!origin || !service || *origin != *service || !MNServiceConfiguration::isAcceptableServiceAddress(url)) {
        error = foundation::Error::withDescription(GContactsErrorDomain, GContactsErrorRefusedAddress,
                                                   "The address is not the contacts service's.");
    } else {
        request = MNWebService::requestWithURL(url, method, &error);
    }
    if (!request) {
        foundation::dispatchMain([failure, error] { failure(error); });
        return;
    }
    request->headers.emplace_back("User-Agent", userAgent);
    request->headers.emplace_back("Authorization", authorizationHeader(username_, password_));
    request->headers.emplace_back("GData-Version", "3.0");
    if (!ifNoneMatch.empty()) request->headers.emplace_back("If-None-Match", ifNoneMatch);
    if (method == "POST" || method == "PUT") {
        request->headers.emplace_back("Content-Type", "application/atom+xml; charset=UTF-8");
        request->body = body;
    }
    MNWebService::sharedService().sendRawRequest(
        *request,
        [completion, failure](const MNHTTPResponse& response, const std::string& reply) {
            const long status = response.statusCode;
            // 304 is passed on as an answer because fetchPage, the one caller that sends an ETag,
            // resolves it from the kept pages.
            if (status == 304 || (status >= 200 && status < 300)) {
                completion(status, response.valueForHTTPHeaderField("ETag").value_or(""), reply);
                return;
            }
            failure(foundation::Error::withDescription(GContactsErrorDomain, status,
                                                       "The contacts service answered " + std::to_string(status) + "."));
        },
        failure, maxFeedBytes, configuration->trustedCAFile());
}

// Writes the fields that readEntry reads, so a fetched entry can be changed and sent back.
// Elements of the service's entry that GContactsEntry has no field for are not in the text.
std::string GContactsClient::entryDocument(const GContactsEntry& entry, bool isGroup) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<entry xmlns=\"";
    text += kAtom;
    text += "\" xmlns:gd=\"";
    text += kGd;
    text += "\" xmlns:gContact=\"";
    text += kGContact;
    text += "\">\n  <category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://schemas.google.com/contact/2008#";
    text += isGroup ? "group" : "contact";
    text += "\"/>\n";
    // A new entry has no id or edit link yet; both elements are then left out instead of being
    // written empty.
    if (!entry.id.empty()) text += "  <id>" + XmlEscapedText(entry.id) + "</id>\n";
    text += "  <title>" + XmlEscapedText(entry.title) + "</title>\n";
    if (!entry.editLink.empty()) text += "  <link rel=\"edit\" href=\"" + XmlEscapedAttribute(entry.editLink) + "\"/>\n";
    for (const auto& organization : entry.organizations)
        text += "  <gd:organization label=\"" + XmlEscapedAttribute(organization.label) + "\"><gd:orgName>" +
                XmlEscapedText(organization.name) + "</gd:orgName></gd:organization>\n";
    for (const auto& group : entry.groupMemberships)
        text += "  <gContact:groupMembershipInfo deleted=\"false\" href=\"" + XmlEscapedAttribute(group) + "\"/>\n";
    for (const auto& property : entry.extendedProperties)
        text += "  <gd:extendedProperty name=\"" + XmlEscapedAttribute(property.name) + "\" value=\"" + XmlEscapedAttribute(property.value) +
                "\"/>\n";
    text += "</entry>\n";
    return text;
}

std::optional<GContactsFeed> GContactsClient::parseFeed(const std::string& text, foundation::Error* error) {
    // Owns the tree that root and child point into, so it has to outlive the loop. The entries are
    // copies and stay valid after it.
    Document document(nullptr, &xmlFreeDoc);
    const xmlNode* root = readRoot(text, "feed", document, error);
    if (!root) return std::nullopt;
    GContactsFeed feed;
    for (const xmlNode* child = root->children; child; child = child->next) {
        if (isElement(child, kAtom, "link")) {
            const std::string rel = attribute(child, "rel");
            if (rel == kPostRel) feed.postLink = attribute(child, "href");
            else if (rel == "next") feed.nextLink = attribute(child, "href");
        } else if (isElement(child, kAtom, "entry")) {
            auto entry = readEntry(child, error);
            if (!entry) return std::nullopt;
            feed.entries.push_back(std::move(*entry));
        }
    }
    return feed;
}

std::optional<GContactsEntry> GContactsClient::parseEntry(const std::string& text, foundation::Error* error) {
    Document document(nullptr, &xmlFreeDoc);
    const xmlNode* root = readRoot(text, "entry", document, error);
    if (!root) return std::nullopt;
    return readEntry(root, error);
}
