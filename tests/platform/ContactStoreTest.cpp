// The address-book stand-in: reading vCards, the collation order, the keys fetched, a failing
// enumeration, and the permission with its prompt.
#include <gtest/gtest.h>

#include "platform/contacts/ContactStore.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include <atomic>
#include <tuple>
#include "tests/support/UITest.h"

namespace {

using contacts::AuthorizationStatus;
using contacts::Contact;
using contacts::ContactKey;
using contacts::ContactStore;

// Writes the book where the store reads it. A failed ASSERT leaves only this helper, not the
// calling test, and it is allowed here because the function returns void.
void writeContacts(const std::string& text) {
    std::filesystem::create_directories(ContactStore::folder());
    ASSERT_TRUE(foundation::writeFileAtomically(ContactStore::folder() / "contacts.vcf", text));
}

// n is the raw value of the N line, family name first: "Lee;Zoë;;;" is Zoë Lee and ";Ann;;;" has
// no family name. Nothing is escaped, so a comma or semicolon inside a name must come in escaped
// already.
std::string card(const std::string& n, const std::vector<std::string>& emails) {
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + n + "\r\n";
    for (const auto& e : emails) text += "EMAIL;TYPE=INTERNET:" + e + "\r\n";
    return text + "END:VCARD\r\n";
}

class ContactStoreTest : public testsupport::UITest {
protected:
    // The steered answer, the injected failure and the locale are static state of the process;
    // left set, they would change the tests that run afterwards.
    void TearDown() override {
        ContactStore::setAccessAnswer(std::nullopt);
        ContactStore::setEnumerationFailureAfter(std::nullopt);
        foundation::Locale::reset();
    }
    // Collects what the enumeration hands out, also when it stops with a failure, so a test can
    // look at the partial result. Success goes to ok and the reason to error, and both may be left
    // out.
    std::vector<Contact> fetch(std::vector<ContactKey> keys, bool sorted, bool* ok = nullptr,
                               foundation::Error* error = nullptr) {
        contacts::FetchRequest request(std::move(keys));
        request.sortByGivenName = sorted;
        std::vector<Contact> out;
        const bool done = ContactStore().enumerateContacts(request, [&](const Contact& c) { out.push_back(c); }, error);
        if (ok) *ok = done;
        return out;
    }
};

TEST(VCardTest, ReadsNamesAndAddressesUnfoldingAndUnescaping) {
    const std::string text =
        "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nN:;Ann;;;\nEMAIL:x.y@z.com\nEND:VCARD\n"
        // Folded lines (CRLF and a space or a tab), escapes, a group prefix, lower-case names.
        "begin:vcard\r\nN:Lee\\, Jr.;Zo\xC3\xAB\\;x;;;\r\nitem1.EMAIL;type=HOME:a@b\r\n .c\r\n"
        "EMAIL:first\\nsecond\\\\\r\nend:vcard\r\n"
        // No address, no name; a line outside any card is ignored.
        "NOTE:stray\nBEGIN:VCARD\nFN:Nobody\nEND:VCARD\n"
        "BEGIN:VCARD\nN:Kim;\n\tHa;;;\nEMAIL:1@x\nEMAIL:2@x\nEMAIL:3\nEND:VCARD";
    // Each entry is given name, family name, addresses. An escaped semicolon stays inside its
    // field, so "Zoë;x" is one given name. FN is not used: the card with only "FN:Nobody" comes
    // out with empty names.
    const std::vector<Contact> expected = {
        {"Ann", "", {"x.y@z.com"}},
        {"Zo\xC3\xAB;x", "Lee, Jr.", {"a@b.c", "first\nsecond\\"}},
        {"", "", {}},
        {"Ha", "Kim", {"1@x", "2@x", "3"}},
    };
    EXPECT_EQ(contacts::parseVCards(text), expected);
    EXPECT_TRUE(contacts::parseVCards("").empty());
    // A card that never ends is not handed out half read.
    EXPECT_TRUE(contacts::parseVCards("BEGIN:VCARD\nN:;Ann;;;\n").empty());
}

TEST_F(ContactStoreTest, FetchSortsByGivenNameWithTheLocaleCollationAndFillsOnlyTheKeysAskedFor) {
    // The file's order is Zoë, zack, Émile, Bea, Ann, Bea, which differs from the sorted one. By
    // plain byte values, zack would come after Zoë and Émile last of all.
    writeContacts(card("Lee;Zo\xC3\xAB;;;", {"a@b.c"}) + card(";zack;;;", {"z@z"}) + card("Doe;\xC3\x89mile;;;", {"e@e"}) +
                  card(";Bea;;;", {"1@b", "2@b"}) + card(";Ann;;;", {"x@y"}) + card(";Bea;;;", {"second@b"}));
    // Fixes the collation before the fetch, so the order does not depend on the machine's own
    // locale.
    foundation::Locale::setCurrentIdentifier("en_US");
    const auto sorted = fetch({ContactKey::emailAddresses, ContactKey::givenName, ContactKey::familyName}, true);
    std::vector<std::string> names, first;
    for (const auto& c : sorted) names.push_back(c.givenName);
    // Accents sort with their letter, case does not split the alphabet, equal names keep the file's order.
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bea", "Bea", "\xC3\x89mile", "zack", "Zo\xC3\xAB"}));
    // The two Beas can be told apart only by their addresses, which shows that the one earlier in
    // the file stays first.
    EXPECT_EQ(sorted[1].emailAddresses, (std::vector<std::string>{"1@b", "2@b"}));
    EXPECT_EQ(sorted[2].emailAddresses, (std::vector<std::string>{"second@b"}));
    EXPECT_EQ(sorted[5].familyName, "Lee");

    const auto unsorted = fetch({ContactKey::givenName}, false);
    // Must be an ASSERT: with an empty result the next line would index past the end.
    ASSERT_EQ(unsorted.size(), 6u);
    // The first card also has the family name Lee and an address; both stay empty because only the
    // given name was asked for.
    EXPECT_EQ(unsorted[0], (Contact{"Zo\xC3\xAB", "", {}}));
}

TEST_F(ContactStoreTest, EnumerationFailsAfterTheInjectedCountKeepingWhatWasHandedOut) {
    writeContacts(card(";A;;;", {"a@a"}) + card(";B;;;", {"b@b"}) + card(";C;;;", {"c@c"}));
    // With 0 the enumeration fails before the first contact; with 2 it hands out two of the three
    // and then fails.
    for (std::size_t n : {0u, 2u}) {
        ContactStore::setEnumerationFailureAfter(n);
        // Starts as the opposite of what is expected, so the check passes only if fetch has
        // written the result.
        bool ok = true;
        foundation::Error error;
        EXPECT_EQ(fetch({ContactKey::givenName}, true, &ok, &error).size(), n);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.domain, contacts::ContactsErrorDomain);
    }
    ContactStore::setEnumerationFailureAfter(std::nullopt);
    bool ok = false;
    EXPECT_EQ(fetch({ContactKey::givenName}, true, &ok).size(), 3u);
    EXPECT_TRUE(ok);
    // No file: an empty book, read to the end.
    std::filesystem::remove(ContactStore::folder() / "contacts.vcf");
    EXPECT_TRUE(fetch({ContactKey::givenName}, true, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(ContactStoreTest, StatusIsKeptInTheDataFolder) {
    // Nothing has been stored yet, which reads as not determined.
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::notDetermined);
    for (auto status : {AuthorizationStatus::restricted, AuthorizationStatus::denied, AuthorizationStatus::authorized}) {
        ContactStore::setAuthorizationStatus(status);
        EXPECT_EQ(ContactStore::authorizationStatus(), status);
        // The name of a status must lead back to the same status.
        EXPECT_EQ(contacts::statusNamed(contacts::statusName(status)), status);
    }
    // Written past the setter: a word that names no status reads as not determined instead of
    // failing.
    foundation::writeFileAtomically(ContactStore::folder() / "authorization", "maybe");
    EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::notDetermined);
}

// What a request answers, from which thread, and what it keeps.
struct Answer {
    // Empty until the completion has run, so a request that is never answered differs from a
    // refusal.
    std::optional<bool> granted;
    // Starts true, so a later false proves that the completion ran and that it ran off the main
    // thread.
    bool onMain = true;
};

// Makes one request and returns once it is answered. The order matters: the first run of the loop
// lets a prompt come up, whilePending may then press its button, and only after that does it wait
// for the background work that delivers the answer.
Answer request(testsupport::UITest&, ui::Driver& driver, const std::function<void()>& whilePending = {}) {
    // Shared with the completion, which runs on another thread and so must not refer to this
    // function's locals.
    auto answer = std::make_shared<Answer>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    ContactStore().requestAccess([answer, done](bool granted, const std::optional<foundation::Error>&) {
        answer->granted = granted;
        answer->onMain = foundation::RunLoop::main().isMainThread();
        *done = true;
    });
    driver.runLoop();
    if (whilePending) whilePending();
    // The answer is written on a worker thread, so it is read only after the background work has
    // gone idle.
    foundation::waitForBackgroundIdle();
    return *answer;
}

TEST_F(ContactStoreTest, RequestAnswersOnAWorkerThreadAndKeepsTheAnswer) {
    // A steered answer counts only while the status is not determined. A denied status steered to
    // true still answers false and stays denied.
    const struct {
        AuthorizationStatus before;
        std::optional<bool> steered;
        bool granted;
        AuthorizationStatus after;
    } cases[] = {
        {AuthorizationStatus::notDetermined, true, true, AuthorizationStatus::authorized},
        {AuthorizationStatus::notDetermined, false, false, AuthorizationStatus::denied},
        // Decided already: answered at once, unchanged, whatever the steering.
        {AuthorizationStatus::denied, true, false, AuthorizationStatus::denied},
        {AuthorizationStatus::restricted, true, false, AuthorizationStatus::restricted},
        {AuthorizationStatus::authorized, false, true, AuthorizationStatus::authorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(contacts::statusName(c.before)) + " " + std::to_string(c.steered.value_or(-1)));
        // Stored before the request, because the status found there decides whether the steering
        // is used at all.
        ContactStore::setAuthorizationStatus(c.before);
        ContactStore::setAccessAnswer(c.steered);
        const auto answer = request(*this, driver);
        EXPECT_EQ(answer.granted, c.granted);
        EXPECT_FALSE(answer.onMain);
        EXPECT_EQ(ContactStore::authorizationStatus(), c.after);
    }
}

TEST_F(ContactStoreTest, UnsteeredRequestAsksWithAnAlert) {
    // The alert is presented on a view controller, so one has to be showing in a window before the
    // request is made.
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    for (const auto& [button, granted, after] :
         {std::tuple{"OK", true, AuthorizationStatus::authorized}, std::tuple{"Don't Allow", false, AuthorizationStatus::denied}}) {
        SCOPED_TRACE(button);
        // Back to not determined. Otherwise the second round would find the first round's decision
        // and be answered without an alert.
        std::filesystem::remove(ContactStore::folder() / "authorization");
        // A copy: older compilers cannot capture a structured binding.
        const auto answer = request(*this, driver, [&, button = button] {
            // The cast gives null when nothing is presented or when it is not an alert. The ASSERT
            // then leaves only this lambda, and the checks after the request still run.
            auto* alert = dynamic_cast<ui::AlertController*>(root->presentedViewController());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "Allow access to your contacts?");
            ASSERT_EQ(alert->actions().size(), 2u);
            EXPECT_EQ(alert->actions()[0].title, "Don't Allow");
            EXPECT_EQ(alert->actions()[1].title, "OK");
            // Nothing decided while the alert is up.
            EXPECT_EQ(ContactStore::authorizationStatus(), AuthorizationStatus::notDetermined);
            EXPECT_TRUE(driver.pressAlertButton(button));
            // Lets the pressed button take effect before request waits for the worker that reports
            // the decision.
            driver.runLoop();
        });
        EXPECT_EQ(answer.granted, granted);
        EXPECT_FALSE(answer.onMain);
        EXPECT_EQ(ContactStore::authorizationStatus(), after);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    window->setHidden(true);
}

} // namespace
