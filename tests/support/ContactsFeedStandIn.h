#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificate.h"

namespace testsupport {

// A loopback stand-in of the contacts data service of the older partner sync: per account
// (HTTP Basic login, the name compared ignoring case, the password exactly) a group feed and a
// contact feed in Atom, inserts (POST to the feed) and updates (PUT to the entry's edit link),
// an ETag per account that changes with every write, and a request log. Faults are set per
// step and stay until set back to None.
class ContactsFeedStandIn {
public:
    enum class Step { GroupFeed, ContactFeed, Insert, Update };
    enum class Fault {
        None,
        Unauthorized, // 401
        Forbidden,    // 403
        ServerError,  // 500
        Held,         // the usual reply, held until release()
        Malformed,    // 200, no well-formed XML
        NextToItself, // 200, the page with a "next" link to the same address
        NextElsewhere, // 200, the page with a "next" link to another host (same port)
        Oversized,    // 200, a feed of 5 MB
        WithDTD,      // 200, a feed declaring a document type with an entity
    };
    struct Property {
        std::string name, value;
    };
    struct Entry {
        std::string id;  // the full id address
        std::string title;
        std::string groupID; // contacts: the membership's group id
        std::string orgName, orgLabel;
        std::vector<Property> properties;
    };

    ContactsFeedStandIn(); // HTTP
    explicit ContactsFeedStandIn(const TestCertificate& certificate);
    ContactsFeedStandIn(const ContactsFeedStandIn&) = delete;
    ContactsFeedStandIn& operator=(const ContactsFeedStandIn&) = delete;

    // The service's base address, ending in "/" (the application's contactsHost).
    std::string baseURL() const { return server_.baseURL(); }
    LocalHttpServer& server() { return server_; }

    void addAccount(const std::string& username, const std::string& password);
    // Seeds; the new entry's id.
    std::string addGroup(const std::string& username, const std::string& title);
    std::string addContact(const std::string& username, const std::string& title, const std::string& groupID,
                           std::vector<Property> properties);
    std::vector<Entry> groups(const std::string& username) const;
    std::vector<Entry> contacts(const std::string& username) const;

    void setFault(Step step, Fault fault);
    void release() { server_.release(); }

    // Every request in order as "METHOD kind": "GET groups", "POST group", "GET contacts",
    // "POST contact", "PUT contact" (refused ones too).
    std::vector<std::string> log() const;
    void clearLog();
    // Each logged line is appended to this file too, and after each write the accounts'
    // entries go to `stateFile` as JSON.
    void setLogFiles(std::filesystem::path logFile, std::filesystem::path stateFile);

private:
    using Request = LocalHttpServer::Request;
    using Reply = LocalHttpServer::Reply;
    struct Account {
        std::string password;
        std::vector<Entry> groups, contacts;
        std::int64_t version = 1;
    };
    Reply handle(const Request& request);
    Reply feed(const Request& request, Account& account, bool groups, const std::string& kind);
    std::string entryXML(const Entry& entry, bool group) const;
    std::optional<Entry> readEntry(const std::string& body) const;
    void record(const std::string& line);
    void writeState();

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_; // by lower-case name
    std::map<Step, Fault> faults_;
    std::vector<std::string> log_;
    std::int64_t nextID_ = 1;
    std::filesystem::path logFile_, stateFile_;
    LocalHttpServer server_;
};

} // namespace testsupport
