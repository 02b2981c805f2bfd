#pragma once
// The device's address book, as the application may read it with the user's permission. The
// headless stand-in keeps the permission in the data folder ("Contacts/authorization") and
// reads the contacts from a vCard file there ("Contacts/contacts.vcf"). A request for access
// asks the user with an alert of its own and answers on a worker thread, as a phone's store
// does; tests can answer it without the alert and make an enumeration fail part way.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace contacts {

enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };
const char* statusName(AuthorizationStatus status); // "notDetermined", "restricted", ...
std::optional<AuthorizationStatus> statusNamed(std::string_view name);

inline constexpr const char* ContactsErrorDomain = "ContactsErrorDomain";

enum class ContactKey { emailAddresses, givenName, familyName };

struct Contact {
    std::string givenName, familyName;
    std::vector<std::string> emailAddresses; // in the card's order
    bool operator==(const Contact&) const = default;
};

// The cards of a vCard text: N (family;given;...) and EMAIL; folded lines are joined and
// escapes undone. Cards without a name or an address still count.
std::vector<Contact> parseVCards(std::string_view text);

struct FetchRequest {
    explicit FetchRequest(std::vector<ContactKey> keys) : keysToFetch(std::move(keys)) {}
    std::vector<ContactKey> keysToFetch;
    // By given name with the current locale's collation; otherwise the file's order.
    bool sortByGivenName = false;
};

class ContactStore {
public:
    ContactStore();
    // The folder holding "authorization" and "contacts.vcf".
    static std::filesystem::path folder();

    static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);

    // Asks the user (not determined only; otherwise answers the status at once). The answer,
    // kept as authorised or denied, arrives on a worker thread.
    void requestAccess(std::function<void(bool granted, std::optional<foundation::Error> error)> completion);

    // Hands each contact to `block` in the request's order; only the keys asked for are filled.
    // False with `error` set when the store could not be read to the end (the contacts handed
    // out until then stay handed out).
    bool enumerateContacts(const FetchRequest& request, const std::function<void(const Contact&)>& block,
                           foundation::Error* error = nullptr) const;

    // ---- Steering (tests, the headless runner) ----
    // How the next requests are answered instead of the alert; none: the alert asks.
    static void setAccessAnswer(std::optional<bool> granted);
    // Enumerations fail after handing out `count` contacts; none: they run to the end.
    static void setEnumerationFailureAfter(std::optional<std::size_t> count);
};

} // namespace contacts
