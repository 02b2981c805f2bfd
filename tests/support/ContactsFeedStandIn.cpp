/*
 * Answers the contacts feed requests of a client from in-memory accounts. The server passes what
 * it receives under /m8/feeds/ to handle(), which logs it, picks the step from method and path,
 * checks the Basic login, applies the fault set for that step, and then serves a feed or stores a
 * posted or put entry. Entries travel as Atom XML: entryXML() writes them and readEntry() reads
 * them back through XPath. Tests seed and inspect the same accounts from their own thread, so the
 * public methods that touch this state and handle() take one mutex, and the private helpers count
 * on it being held already.
 */
#include "tests/support/ContactsFeedStandIn.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/encoding/Base64.h"
#include "platform/foundation/Strings.h"
#include "tests/support/MakerApiStandIn.h"

namespace testsupport {

namespace {

// Matched against request paths, so these start with a slash. The links built in entryXML() and
// feed() spell the same paths without it, because baseURL() already ends in one; change both
// together.
constexpr const char* kGroupsPath = "/m8/feeds/groups/default/full";
constexpr const char* kContactsPath = "/m8/feeds/contacts/default/full";

// Account names are lowered both when stored and when looked up. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

LocalHttpServer::Reply status(int code, const std::string& text) {
    LocalHttpServer::Reply reply;
    reply.status = code;
    reply.body = text;
    reply.contentType = "text/plain";
    return reply;
}

// XPath over a parsed entry, with the three namespaces under short prefixes.
struct EntryReader {
    // Both stay null when the body does not parse, so a caller has to check context before using
    // text() or count().
    xmlDoc* doc = nullptr;
    xmlXPathContext* context = nullptr;
    explicit EntryReader(const std::string& body) {
        // NONET keeps the parser from fetching anything over the network; the other two flags keep
        // parse errors off stderr, since a bad body is simply answered with 400.
        doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) return;
        context = xmlXPathNewContext(doc);
        // XPath matches by namespace address, not by the prefix used in the body: gc here finds
        // elements written as gContact. Atom needs a prefix as well, since an unprefixed name in
        // XPath means no namespace at all.
        xmlXPathRegisterNs(context, BAD_CAST "a", BAD_CAST "http://www.w3.org/2005/Atom");
        xmlXPathRegisterNs(context, BAD_CAST "gd", BAD_CAST "http://schemas.google.com/g/2005");
        xmlXPathRegisterNs(context, BAD_CAST "gc", BAD_CAST "http://schemas.google.com/contact/2008");
    }
    ~EntryReader() {
        // The context refers to the document, so it is freed first.
        if (context) xmlXPathFreeContext(context);
        if (doc) xmlFreeDoc(doc);
    }
    // Expects an expression wrapped in string(); one that yields a node set gives an empty result.
    // A missing element and an empty one both read as "".
    std::string text(const char* path) const {
        xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST path, context);
        std::string out;
        if (result && result->type == XPATH_STRING && result->stringval)
            out = reinterpret_cast<const char*>(result->stringval);
        xmlXPathFreeObject(result);
        return out;
    }
    int count(const char* path) const {
        xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST path, context);
        // An expression that matches nothing may leave nodesetval null, which counts as 0.
        const int n = result && result->nodesetval ? result->nodesetval->nodeNr : 0;
        xmlXPathFreeObject(result);
        return n;
    }
};

} // namespace

ContactsFeedStandIn::ContactsFeedStandIn() {
    // The handler captures this, which is why the class cannot be copied. server_ is declared last
    // in the class, so it is destroyed before the mutex and maps the handler uses.
    server_.respond("/m8/feeds/*", [this](const Request& request) { return handle(request); });
}

ContactsFeedStandIn::ContactsFeedStandIn(const TestCertificate& certificate) : server_(certificate) {
    server_.respond("/m8/feeds/*", [this](const Request& request) { return handle(request); });
}

void ContactsFeedStandIn::addAccount(const std::string& username, const std::string& password) {
    std::lock_guard lock(mutex_);
    // Adding a name again only changes its password; entries and version stay.
    accounts_[lower(username)].password = password;
}

std::string ContactsFeedStandIn::addGroup(const std::string& username, const std::string& title) {
    std::lock_guard lock(mutex_);
    // An unknown name gets an account here with an empty password, which a later addAccount()
    // fills in without losing the entries.
    auto& account = accounts_[lower(username)];
    Entry group;
    // Groups and contacts draw from one counter, so a group g1 is followed by a contact c2. The
    // last segment of the id is what an update is matched by.
    group.id = baseURL() + "m8/feeds/groups/default/base/g" + std::to_string(nextID_++);
    group.title = title;
    account.groups.push_back(group);
    // Seeds change the ETag as writes over HTTP do, but they do not write the state file; they
    // appear in it with the next insert or update.
    ++account.version;
    return group.id;
}

std::string ContactsFeedStandIn::addContact(const std::string& username, const std::string& title,
                                            const std::string& groupID, std::vector<Property> properties) {
    std::lock_guard lock(mutex_);
    auto& account = accounts_[lower(username)];
    Entry contact;
    contact.id = baseURL() + "m8/feeds/contacts/default/base/c" + std::to_string(nextID_++);
    contact.title = title;
    contact.groupID = groupID;
    contact.properties = std::move(properties);
    account.contacts.push_back(contact);
    ++account.version;
    return contact.id;
}

std::vector<ContactsFeedStandIn::Entry> ContactsFeedStandIn::groups(const std::string& username) const {
    std::lock_guard lock(mutex_);
    // Uses find, not [], so that asking about an unknown name does not create the account. The
    // result is a copy and does not follow later requests.
    auto it = accounts_.find(lower(username));
    return it == accounts_.end() ? std::vector<Entry>{} : it->second.groups;
}

std::vector<ContactsFeedStandIn::Entry> ContactsFeedStandIn::contacts(const std::string& username) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(lower(username));
    return it == accounts_.end() ? std::vector<Entry>{} : it->second.contacts;
}

void ContactsFeedStandIn::setFault(Step step, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[step] = fault;
}

std::vector<std::string> ContactsFeedStandIn::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void ContactsFeedStandIn::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void ContactsFeedStandIn::setLogFiles(std::filesystem::path logFile, std::filesystem::path stateFile) {
    std::lock_guard lock(mutex_);
    logFile_ = std::move(logFile);
    stateFile_ = std::move(stateFile);
}

// Call with the mutex held. The file is opened and closed for each line, so a line is written out
// before the request is answered.
void ContactsFeedStandIn::record(const std::string& line) {
    log_.push_back(line);
    if (!logFile_.empty()) std::ofstream(logFile_, std::ios::app) << line << "\n";
}

// Call with the mutex held. Rewrites the whole file with the current state of all accounts,
// passwords left out.
void ContactsFeedStandIn::writeState() {
    if (stateFile_.empty()) return;
    nlohmann::json state = nlohmann::json::object();
    for (const auto& [name, account] : accounts_) {
        nlohmann::json contacts = nlohmann::json::array();
        for (const auto& contact : account.contacts) {
            nlohmann::json properties = nlohmann::json::object();
            // A JSON object holds one value per name, so of properties with the same name the last
            // one shows.
            for (const auto& property : contact.properties) properties[property.name] = property.value;
            contacts.push_back({{"title", contact.title}, {"properties", properties}});
        }
        nlohmann::json groups = nlohmann::json::array();
        for (const auto& group : account.groups) groups.push_back(group.title);
        state[name] = {{"groups", groups}, {"contacts", contacts}};
    }
    std::ofstream(stateFile_) << state.dump(2) << "\n";
}

std::string ContactsFeedStandIn::entryXML(const Entry& entry, bool group) const {
    std::string xml = "<entry><id>" + foundation::HTMLEscaped(entry.id) + "</id><title>" + foundation::HTMLEscaped(entry.title) + "</title>";
    // The id and the edit link share their last segment: an id ending in /base/c7 gives an edit
    // link ending in /full/c7, and handle() finds the entry again by c7.
    const std::string number = entry.id.substr(entry.id.rfind('/') + 1);
    xml += "<link rel=\"edit\" href=\"" + baseURL() + (group ? "m8/feeds/groups/default/full/" : "m8/feeds/contacts/default/full/") +
           number + "\"/>";
    if (!group) {
        // Empty organization and group fields are left out rather than written as empty elements;
        // readEntry() turns the absence back into empty strings.
        if (!entry.orgName.empty() || !entry.orgLabel.empty())
            xml += "<gd:organization label=\"" + foundation::HTMLEscaped(entry.orgLabel) + "\"><gd:orgName>" +
                   foundation::HTMLEscaped(entry.orgName) + "</gd:orgName></gd:organization>";
        if (!entry.groupID.empty())
            xml += "<gContact:groupMembershipInfo deleted=\"false\" href=\"" + foundation::HTMLEscaped(entry.groupID) + "\"/>";
        for (const auto& property : entry.properties)
            xml += "<gd:extendedProperty name=\"" + foundation::HTMLEscaped(property.name) + "\" value=\"" +
                   foundation::HTMLEscaped(property.value) + "\"/>";
    }
    return xml + "</entry>";
}

// The id is left empty even if the body carries one; handle() assigns it. A body that does not
// parse, or whose root is not an Atom entry, gives nullopt.
std::optional<ContactsFeedStandIn::Entry> ContactsFeedStandIn::readEntry(const std::string& body) const {
    EntryReader reader(body);
    if (!reader.context || reader.count("/a:entry") != 1) return std::nullopt;
    Entry entry;
    entry.title = reader.text("string(/a:entry/a:title)");
    entry.orgName = reader.text("string(/a:entry/gd:organization/gd:orgName)");
    entry.orgLabel = reader.text("string(/a:entry/gd:organization/@label)");
    entry.groupID = reader.text("string(/a:entry/gc:groupMembershipInfo/@href)");
    const int properties = reader.count("/a:entry/gd:extendedProperty");
    // XPath positions start at 1, so two properties are read as [1] and [2].
    for (int i = 1; i <= properties; ++i) {
        const std::string at = "/a:entry/gd:extendedProperty[" + std::to_string(i) + "]";
        entry.properties.push_back({reader.text(("string(" + at + "/@name)").c_str()),
                                    reader.text(("string(" + at + "/@value)").c_str())});
    }
    return entry;
}

LocalHttpServer::Reply ContactsFeedStandIn::handle(const Request& request) {
    std::lock_guard lock(mutex_);
    // rfind with position 0 tests for a prefix. /m8/feeds/groups/default/full/g3 is therefore a
    // group request but not the collection, which only the exact path is.
    const bool groups = request.path.rfind(kGroupsPath, 0) == 0;
    const bool contacts = request.path.rfind(kContactsPath, 0) == 0;
    const bool collection = request.path == kGroupsPath || request.path == kContactsPath;
    const std::string kind = groups ? (request.method == "GET" ? "groups" : "group")
                                    : (request.method == "GET" ? "contacts" : "contact");
    // Logged before any check, so that requests turned down below still appear.
    record(request.method + " " + kind);
    if (!groups && !contacts) return status(404, "not found");
    // Update stands only for a PUT to a single entry. A GET or POST to a single entry, a PUT to a
    // collection and other methods end in 405.
    Step step = Step::Update;
    if (request.method == "GET" && collection) step = groups ? Step::GroupFeed : Step::ContactFeed;
    else if (request.method == "POST" && collection) step = Step::Insert;
    else if (request.method != "PUT" || collection) return status(405, "not allowed");

    // The login.
    const std::string authorization = request.header("Authorization");
    std::optional<std::string> decoded;
    if (authorization.rfind("Basic ", 0) == 0) decoded = encoding::base64Decode(authorization.substr(6));
    // "Basic QW5uOnB3" decodes to "Ann:pw", which looks up "ann" and compares "pw". Splitting at
    // the first colon lets a password contain colons. Without a decoded colon the account is
    // end(), and the test below stops before touching decoded.
    const auto colon = decoded ? decoded->find(':') : std::string::npos;
    auto account = colon == std::string::npos ? accounts_.end() : accounts_.find(lower(decoded->substr(0, colon)));
    if (account == accounts_.end() || account->second.password != decoded->substr(colon + 1))
        return status(401, "Authorization required");

    // Faults come after the login, so a wrong password gets 401 whatever is set, and before the
    // write, so an insert refused by a fault stores nothing.
    const Fault fault = faults_.count(step) ? faults_[step] : Fault::None;
    switch (fault) {
    case Fault::Unauthorized: return status(401, "Authorization required");
    case Fault::Forbidden: return status(403, "Forbidden");
    case Fault::ServerError: return status(500, "Internal error");
    case Fault::Malformed: {
        Reply reply;
        reply.body = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>broken</feed>";
        reply.contentType = "application/atom+xml";
        return reply;
    }
    case Fault::Oversized: {
        Reply reply;
        // The 5,242,880 filler bytes sit in a comment, so the feed is still well-formed and only
        // its size is unusual.
        reply.body = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><!--" +
                     std::string(5u * 1024 * 1024, 'x') + "--></feed>";
        reply.contentType = "application/atom+xml";
        return reply;
    }
    case Fault::WithDTD: {
        Reply reply;
        reply.body = "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY big \"Menolia Sync Group\">]>"
                     "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>&big;</title></entry></feed>";
        reply.contentType = "application/atom+xml";
        return reply;
    }
    // Held and the two next-link faults fall through to the usual handling and take effect below.
    // The next-link ones matter only for feeds.
    default: break;
    }

    Reply reply;
    if (step == Step::GroupFeed || step == Step::ContactFeed) {
        reply = feed(request, account->second, groups, kind);
        if (fault == Fault::NextToItself || fault == Fault::NextElsewhere) {
            // The query is kept, so the link names exactly the page that was asked for. The path
            // loses its slash because baseURL() ends in one.
            std::string address = baseURL() + request.path.substr(1) + (request.query.empty() ? "" : "?" + request.query);
            if (fault == Fault::NextElsewhere) address.replace(address.find("127.0.0.1"), 9, "localhost");
            const auto end = reply.body.rfind("</feed>");
            reply.body.insert(end, "<link rel=\"next\" href=\"" + foundation::HTMLEscaped(address) + "\"/>");
            reply.headers.clear(); // no ETag: every page is read afresh
        }
    } else {
        auto entry = readEntry(request.body);
        if (!entry) return status(400, "Bad entry");
        Account& owner = account->second;
        if (step == Step::Insert) {
            entry->id = baseURL() + (groups ? "m8/feeds/groups/default/base/g" : "m8/feeds/contacts/default/base/c") +
                        std::to_string(nextID_++);
            (groups ? owner.groups : owner.contacts).push_back(*entry);
            reply.status = 201;
        } else {
            // Only the last path segment is compared, since the request names the /full/ address
            // and the stored id the /base/ one.
            const std::string number = request.path.substr(request.path.rfind('/') + 1);
            auto& list = groups ? owner.groups : owner.contacts;
            auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) {
                return e.id.substr(e.id.rfind('/') + 1) == number;
            });
            if (it == list.end()) return status(404, "No such entry");
            // The stored id survives, but everything else is replaced: a property the client
            // leaves out of its PUT is gone.
            entry->id = it->id;
            *it = *entry;
        }
        // The version belongs to the account, so a contact write also changes the ETag of the
        // group feed.
        ++owner.version;
        writeState();
        reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                     entryXML(*entry, groups).insert(6, " xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" xmlns:gContact=\"http://schemas.google.com/contact/2008\"");
        reply.contentType = "application/atom+xml";
    }
    // By now the write is stored and logged, so a test can see a held insert before its client
    // gets the reply. The mutex is let go on return.
    reply.held = fault == Fault::Held;
    return reply;
}

LocalHttpServer::Reply ContactsFeedStandIn::feed(const Request& request, Account& account, bool groups,
                                                 const std::string& kind) {
    // A query string has the format of a form body, so it is put in one to reuse the form parser.
    Request asForm;
    asForm.body = request.query;
    auto query = MakerApiStandIn::formFields(asForm);
    // A new account with two seeded entries is at version 3 and gives "contacts-3", quotes
    // included. Sending that back gets 304 until the next write makes it "contacts-4".
    const std::string etag = "\"" + kind + "-" + std::to_string(account.version) + "\"";
    if (request.header("If-None-Match") == etag) {
        Reply reply;
        reply.status = 304;
        reply.headers.emplace_back("ETag", etag);
        return reply;
    }
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\" "
                       "xmlns:gd=\"http://schemas.google.com/g/2005\" "
                       "xmlns:gContact=\"http://schemas.google.com/contact/2008\"><title>" + kind + "</title>";
    const std::string self = baseURL() + (groups ? "m8/feeds/groups/default/full" : "m8/feeds/contacts/default/full");
    body += "<link rel=\"http://schemas.google.com/g/2005#feed\" href=\"" + self + "\"/>";
    body += "<link rel=\"http://schemas.google.com/g/2005#post\" href=\"" + self + "\"/>";
    for (const auto& entry : groups ? account.groups : account.contacts) {
        // The group parameter is compared with the full id address stored in the contact, not with
        // its last segment. Group feeds ignore it.
        if (!groups && query.count("group") && entry.groupID != query["group"]) continue;
        body += entryXML(entry, groups);
    }
    body += "</feed>";
    Reply reply;
    reply.body = body;
    reply.contentType = "application/atom+xml";
    reply.headers.emplace_back("ETag", etag);
    return reply;
}

} // namespace testsupport
