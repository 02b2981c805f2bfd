/*
 * Serves contacts parsed from a vCard file and keeps the user's permission in a small text file
 * beside it. requestAccess looks for its answer in the stored status, then a steered answer, then
 * an alert, and whichever applies ends in the same `answer` step, which runs the completion in the
 * background. enumerateContacts reads and parses the file anew on each call, sorts if asked,
 * blanks the fields that were not requested and hands the cards on one at a time. The two steering
 * values are process-wide and are copied out under their mutex before use.
 */
#include "platform/contacts/ContactStore.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace contacts {

namespace {

foundation::Mutex steeringMutex;
std::optional<bool> accessAnswer GUARDED_BY(steeringMutex);
std::optional<std::size_t> failureAfter GUARDED_BY(steeringMutex);

// Indexed by the enum's numeric value, so the order must follow AuthorizationStatus, and
// statusNamed counts on four entries. The authorization file holds these same words: after
// renaming one, a status stored under the old word would read as notDetermined.
constexpr const char* kStatusNames[] = {"notDetermined", "restricted", "denied", "authorized"};

// Undoes the escapes of a value: \\ \, \; \n \N.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' || next == 'N' ? '\n' : next;
    }
    return out;
}

// The components of a structured value, split at unescaped ";".
std::vector<std::string> components(std::string_view value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the final component is pushed without a
    // separator after it: "Doe;Jane" gives "Doe" and "Jane", and an empty value gives one empty
    // component.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        // Steps over the escaped character, so "a\;b;c" splits into "a;b" and "c". Escapes are
        // undone only after the split; undoing them first would turn \; into a separator.
        if (i < value.size() && value[i] == '\\') {
            ++i;
            continue;
        }
        if (i == value.size() || value[i] == ';') {
            parts.push_back(unescape(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, and bytes above 127
               // can be negative as plain char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Follows the chain of presented controllers to its end, so that the alert is presented from the
// controller on top. Null when there is no key window or it has no root controller.
ui::ViewController* topmostController() {
    auto* window = ui::Application::shared().keyWindow();
    ui::ViewController* top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

} // namespace

const char* statusName(AuthorizationStatus status) { return kStatusNames[static_cast<int>(status)]; }

std::optional<AuthorizationStatus> statusNamed(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (name == kStatusNames[i]) return static_cast<AuthorizationStatus>(i);
    return std::nullopt;
}

std::vector<Contact> parseVCards(std::string_view text) {
    // Unfold: a line break followed by a space or tab continues the line.
    std::string unfolded;
    unfolded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t end = i;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') end = i + 1;
        if (text[end] == '\n' && end + 1 < text.size() && (text[end + 1] == ' ' || text[end + 1] == '\t')) {
            i = end + 1;
            continue;
        }
        unfolded += text[i];
    }
    std::vector<Contact> cards;
    std::optional<Contact> card;
    std::size_t start = 0;
    while (start < unfolded.size()) {
        std::size_t end = unfolded.find('\n', start);
        if (end == std::string::npos) end = unfolded.size();
        std::string_view line(unfolded.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, line.find_first_of(";:"));
        if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1); // group
        const std::string_view value = line.substr(colon + 1);
        if (equalsIgnoringCase(name, "BEGIN") && equalsIgnoringCase(value, "VCARD")) {
            // A BEGIN inside an open card discards what was gathered and starts over. A card whose
            // END does not come is not returned, as only END adds it to the list.
            card.emplace();
        } else if (!card) {
            continue;
        } else if (equalsIgnoringCase(name, "END")) {
            cards.push_back(std::move(*card));
            card.reset();
        } else if (equalsIgnoringCase(name, "N")) {
            // The family name comes first: "N:Doe;Jane" fills both, "N:Doe" leaves the given name
            // empty. A second N line in a card replaces the first, whereas EMAIL lines add up.
            const auto parts = components(value);
            card->familyName = parts.size() > 0 ? parts[0] : "";
            card->givenName = parts.size() > 1 ? parts[1] : "";
        } else if (equalsIgnoringCase(name, "EMAIL")) {
            card->emailAddresses.push_back(unescape(value));
        }
    }
    return cards;
}

ContactStore::ContactStore() = default;

std::filesystem::path ContactStore::folder() { return foundation::Folders::data() / "Contacts"; }

AuthorizationStatus ContactStore::authorizationStatus() {
    const auto text = foundation::readFile(folder() / "authorization");
    if (!text) return AuthorizationStatus::notDetermined;
    // setAuthorizationStatus ends the file with a newline, and statusNamed matches exactly, so
    // trailing white space has to go first. An unknown word then counts as not determined, which
    // lets the user be asked again.
    std::string name = *text;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    return statusNamed(name).value_or(AuthorizationStatus::notDetermined);
}

void ContactStore::setAuthorizationStatus(AuthorizationStatus status) {
    std::error_code ignored;
    std::filesystem::create_directories(folder(), ignored);
    foundation::writeFileAtomically(folder() / "authorization", std::string(statusName(status)) + "\n");
}

void ContactStore::requestAccess(std::function<void(bool, std::optional<foundation::Error>)> completion) {
    // Copied into `decide` and from there into both alert actions, so the completion stays alive
    // for as long as the alert can still be answered.
    auto answer = [completion = std::move(completion)](bool granted) {
        // Outside work until the completion has run: a driven screen waits for what it brings.
        foundation::OutsideWork::begin();
        foundation::dispatchBackground([completion, granted] {
            completion(granted, std::nullopt);
            foundation::OutsideWork::end();
        });
    };
    const auto status = authorizationStatus();
    if (status != AuthorizationStatus::notDetermined) {
        answer(status == AuthorizationStatus::authorized);
        return;
    }
    const auto decide = [answer](bool granted) {
        // Stored before the completion is queued, so that a completion reading the status comes
        // after the write.
        setAuthorizationStatus(granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
        answer(granted);
    };
    // Copied out so that the mutex is released before `decide` writes the file and queues the
    // completion.
    std::optional<bool> steered;
    {
        foundation::MutexLock lock(steeringMutex);
        steered = accessAnswer;
    }
    if (steered) {
        decide(*steered);
        return;
    }
    auto* top = topmostController();
    if (!top) {
        // Nobody to ask: no access, and the question stays open.
        answer(false);
        return;
    }
    auto alert = std::make_shared<ui::AlertController>("Allow access to your contacts?",
                                                       "Friends can be invited from your contacts.",
                                                       ui::AlertControllerStyle::Alert);
    alert->addAction({"Don't Allow", ui::AlertActionStyle::Default, [decide] { decide(false); }});
    alert->addAction({"OK", ui::AlertActionStyle::Default, [decide] { decide(true); }});
    top->presentViewController(alert, true);
}

bool ContactStore::enumerateContacts(const FetchRequest& request, const std::function<void(const Contact&)>& block,
                                     foundation::Error* error) const {
    std::optional<std::size_t> failAfter;
    {
        foundation::MutexLock lock(steeringMutex);
        failAfter = failureAfter;
    }
    // A file that gives no text counts as an address book without cards.
    const auto text = foundation::readFile(folder() / "contacts.vcf");
    std::vector<Contact> cards = text ? parseVCards(*text) : std::vector<Contact>{};
    if (request.sortByGivenName && cards.size() > 1) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale(foundation::Locale::currentIdentifier().c_str()), status));
        // If no collator can be made for the locale, the cards simply stay in the file's order.
        if (U_SUCCESS(status) && collator) {
            // Sort keys once per card; comparing them is a byte comparison.
            std::vector<std::pair<std::string, std::size_t>> keys(cards.size());
            for (std::size_t i = 0; i < cards.size(); ++i) {
                const auto name = icu::UnicodeString::fromUTF8(cards[i].givenName);
                // The size is a first guess: a name of 4 UTF-16 units gets 4 * 4 + 16 = 32 bytes.
                // getSortKey returns the length it needs even when the buffer is too small, so a
                // second call with that length is enough.
                std::string key(name.length() * 4 + 16, '\0');
                int32_t length = collator->getSortKey(name, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
                if (length > static_cast<int32_t>(key.size())) {
                    key.resize(length);
                    length = collator->getSortKey(name, reinterpret_cast<uint8_t*>(key.data()), length);
                }
                key.resize(std::max(0, length));
                keys[i] = {std::move(key), i};
            }
            // std::string compares its characters as unsigned bytes, which is the order sort keys
            // rely on. Being stable, the sort leaves cards with equal given names in the file's
            // order.
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<Contact> sorted;
            sorted.reserve(cards.size());
            // Each index occurs once in `keys`, so no card is moved from twice.
            for (const auto& [key, index] : keys) sorted.push_back(std::move(cards[index]));
            cards = std::move(sorted);
        }
    }
    const auto wanted = [&](ContactKey key) {
        return std::find(request.keysToFetch.begin(), request.keysToFetch.end(), key) != request.keysToFetch.end();
    };
    const bool emails = wanted(ContactKey::emailAddresses), given = wanted(ContactKey::givenName),
               family = wanted(ContactKey::familyName);
    std::size_t handed = 0;
    for (auto& card : cards) {
        // Tested before a card is handed out. With a count of 2 and three cards, `block` runs
        // twice and the call returns false; with just two cards the loop ends first and the call
        // succeeds.
        if (failAfter && handed == *failAfter) {
            if (error) *error = foundation::Error::withDescription(ContactsErrorDomain, 1, "The contacts could not be read.");
            return false;
        }
        // Blanking comes after sorting, so the order by given name holds even when givenName was
        // not requested.
        if (!emails) card.emailAddresses.clear();
        if (!given) card.givenName.clear();
        if (!family) card.familyName.clear();
        block(card);
        ++handed;
    }
    return true;
}

void ContactStore::setAccessAnswer(std::optional<bool> granted) {
    foundation::MutexLock lock(steeringMutex);
    accessAnswer = granted;
}

void ContactStore::setEnumerationFailureAfter(std::optional<std::size_t> count) {
    foundation::MutexLock lock(steeringMutex);
    failureAfter = count;
}

} // namespace contacts
