#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

// Failures of the contacts service: an HTTP status outside 2xx (the code is the status), a
// feed that cannot be read (GContactsErrorBadFeed) or an address the client refuses to send the
// login to (GContactsErrorRefusedAddress).
inline constexpr const char* GContactsErrorDomain = "GContactsErrorDomain";
inline constexpr long GContactsErrorBadFeed = -1;
inline constexpr long GContactsErrorRefusedAddress = -2;

// One Atom entry of the contacts service: a contact group or a contact.
struct GContactsEntry {
    std::string id;
    std::string title;
    std::string editLink;
    struct Organization {
        std::string name;
        std::string label;
    };
    std::vector<Organization> organizations;
    std::vector<std::string> groupMemberships; // the groups' ids
    struct Property {
        std::string name;
        std::string value;
    };
    std::vector<Property> extendedProperties;
};

struct GContactsFeed {
    std::vector<GContactsEntry> entries;
    std::string postLink;
    std::string nextLink;
};

// The client of the contacts data service, one for the process. Feeds are read page by page
// along their "next" links (same scheme, host and port, 10 pages at most) and kept with their
// ETag, so that an unchanged feed (304) is taken from what was kept. Requests carry the login
// (HTTP Basic) and go only to the configured `contactsHost`: https, or http to this machine's
// loopback. Completions and failures come once, on the main loop.
class GContactsClient {
public:
    static constexpr const char* userAgent = "Tovani-Menolia-4.6";
    static constexpr std::size_t maxFeedBytes = 4u * 1024 * 1024;
    static constexpr std::size_t maxPropertyBytes = 64u * 1024;
    static constexpr int maxPages = 10;

    static GContactsClient& shared();

    void setCredentials(std::string username, std::string password);

    using FeedCompletion = std::function<void(const GContactsFeed& feed)>;
    using EntryCompletion = std::function<void(const GContactsEntry& entry)>;
    using Failure = std::function<void(const foundation::Error& error)>;

    // The user's contact groups, and the contacts of one group.
    void fetchGroupFeed(FeedCompletion completion, Failure failure);
    void fetchContactFeed(const std::string& groupID, FeedCompletion completion, Failure failure);
    // POST of a new entry to a feed's post link; PUT of an entry to its edit link.
    void insertEntry(const std::string& postLink, const GContactsEntry& entry, bool isGroup, EntryCompletion completion,
                     Failure failure);
    void updateEntry(const GContactsEntry& entry, EntryCompletion completion, Failure failure);

    // The Atom text of an entry, and a reply read back (none with `error` set).
    static std::string entryDocument(const GContactsEntry& entry, bool isGroup);
    static std::optional<GContactsFeed> parseFeed(const std::string& text, foundation::Error* error = nullptr);
    static std::optional<GContactsEntry> parseEntry(const std::string& text, foundation::Error* error = nullptr);

    // Forgets the kept feeds (tests start afresh).
    void clearCache();

private:
    GContactsClient() = default;
    struct Kept {
        std::string etag;
        std::string body;
    };
    struct Paging;
    void fetchPage(std::shared_ptr<Paging> paging, const std::string& url);
    void send(const std::string& method, const std::string& url, const std::string& body,
              std::function<void(long status, const std::string& etag, const std::string& body)> completion,
              Failure failure, const std::string& ifNoneMatch = {});

    std::string username_;
    std::string password_;
    std::map<std::string, Kept> kept_;
};
