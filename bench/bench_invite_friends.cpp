// Inviting friends from an address book of 5,000 contacts: from the store's vCard file to the
// finished script text (reading and sorting the cards by given name, choosing the usable
// addresses, encoding the three lists). The goal is under 30 ms an invitation.
#include <benchmark/benchmark.h>

#include <string>

#include "community/WebSocialController.h"
#include "platform/contacts/ContactStore.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr int kContacts = 5000;

const char* const kGiven[] = {"Ann", "Zo\xC3\xAB", "Mary Ann", "\xC3\x89mile", "Bea", "J\xC3\xBCrgen", "Li", "O'Neil", "Kai"};
const char* const kFamily[] = {"", "Lee", "van Dyk", "M\xC3\xBCller", "Smith, Jr.", "Garc\xC3\xAD" "a", "Ng"};

std::string addressBook() {
    std::string text;
    for (int i = 0; i < kContacts; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:";
        text += std::string(kFamily[i % 7]) + std::to_string(i / 7) + ";" + kGiven[i % 9] + ";;;\r\n";
        text += "EMAIL;TYPE=HOME:home" + std::to_string(i) + "@example.org\r\n";
        // Every fifth has a last address without an at sign, every eleventh a long folded one.
        if (i % 5 == 0) text += "EMAIL:not-an-address\r\n";
        else if (i % 11 == 0) text += "EMAIL;TYPE=WORK:a.rather.long.work.address." + std::to_string(i) + "@\r\n department.example.com\r\n";
        else text += "EMAIL;TYPE=WORK:work." + std::to_string(i) + "@example.com\r\n";
        text += "END:VCARD\r\n";
    }
    return text;
}

void BM_InviteFriendsScriptFromTheAddressBook(benchmark::State& state) {
    testsupport::TempFolder folder;
    foundation::Folders::setDataFolder(folder.path());
    foundation::Locale::setCurrentIdentifier("en_US");
    std::filesystem::create_directories(contacts::ContactStore::folder());
    foundation::writeFileAtomically(contacts::ContactStore::folder() / "contacts.vcf", addressBook());
    contacts::ContactStore::setAuthorizationStatus(contacts::AuthorizationStatus::authorized);
    auto social = std::make_shared<WebSocialController>();
    social->webHost = "https://community.example.org";
    std::size_t length = 0, entries = 0;
    for (auto _ : state) {
        const auto chosen = social->contactsForInviteFriends();
        const std::string script = social->inviteFriendsPostScript(chosen);
        entries = chosen.size();
        length = script.size();
        benchmark::DoNotOptimize(script.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["script_kB"] = static_cast<double>(length) / 1024.0;
}
BENCHMARK(BM_InviteFriendsScriptFromTheAddressBook)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
