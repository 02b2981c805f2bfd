/*
 * Runs a sync as a chain of requests, each started from the reply to the one before, to verify a
 * login, pull values or push them. begin sets the kind and delegate, groupStep finds the sync
 * group or has it created, and contactStep fetches the contact and either decodes it with
 * pullValues or passes it to writeContact, after which it runs again to confirm the write.
 * Handlers are tied to the value of request_ at the time they were made; begin, finish and fail
 * raise it, so late replies are dropped.
 */
#include "partner/GContactsSyncManager.h"

#include <algorithm>
#include <charconv>

#include "model/Period.h"
#include "model/SettingKeys.h"
#include "partner/GContactsAccount.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

// One for all managers: the contact was just written by this push, so the contact query that
// follows reports success instead of writing again. Cleared when a push starts and when any
// request fails, so that a failed write is never taken for a written one.
bool contactJustWritten = false;

// Ignores the case of letters. With both end iterators given, std::equal also compares lengths, so
// "Sync" does not match "Sync 2".
bool sameTitle(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The first match wins. The pointer reaches into the feed passed in and is valid only until that
// feed is reset or assigned again, so callers copy what a later callback needs.
const GContactsEntry* entryTitled(const std::optional<GContactsFeed>& feed, const char* title) {
    if (!feed) return nullptr;
    for (const auto& entry : feed->entries)
        if (sameTitle(entry.title, title)) return &entry;
    return nullptr;
}

// "%lf" in the C locale.
std::string seconds(const foundation::Date& date) {
    // Six decimals are fixed: 1000 becomes "1000.000000". to_chars writes no terminating zero, so
    // the length comes from the end pointer it returns.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, date.timeIntervalSince1970(), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// Gives one part more than there are commas and keeps empty ones: "a,,b" gives "a", "" and "b",
// and an empty text gives one empty part. pullValues counts from the end, so dropping a part would
// shift its fields.
std::vector<std::string> parts(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto comma = value.find(',', start);
        out.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A part read as an integer: leading blanks skipped, the leading digits taken, 0 without any.
std::int64_t integer(const std::string& part) {
    std::size_t at = part.find_first_not_of(" \t\n");
    if (at == std::string::npos) return 0;
    // from_chars takes a leading minus but no plus, so the plus is stepped over here.
    if (part[at] == '+') ++at;
    std::int64_t value = 0;
    // Reading stops at the first character that is no digit, so "28.5" gives 28. Without digits,
    // or with a number too large for 64 bits, from_chars leaves the 0 in place.
    std::from_chars(part.data() + at, part.data() + part.size(), value);
    return value;
}

// Takes the parts from `from` up to but not including `to`. An empty range gives null and not an
// empty array, so receivers have to expect null.
nlohmann::json textsOrNull(const std::vector<std::string>& all, std::size_t from, std::size_t to) {
    if (from >= to) return nullptr;
    nlohmann::json texts = nlohmann::json::array();
    for (std::size_t i = from; i < to; ++i) texts.push_back(all[i]);
    return texts;
}

} // namespace

// Wraps a handler so that it runs only while the manager exists and its request is still the
// current one. The test of alive comes first because request_ is itself a member and may not be
// read once the manager is gone.
template <class F>
auto GContactsSyncManager::guarded(F f) {
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t request = request_;
    return [this, alive, request, f = std::move(f)](const auto& value) {
        if (!alive.lock() || request != request_) return;
        f(value);
    };
}

void GContactsSyncManager::begin(Kind kind, ui::Weak<GContactsSyncManagerDelegate> delegate) {
    // Cuts off a request still under way: its handlers hold the older number, so its delegate
    // hears nothing more.
    ++request_;
    kind_ = kind;
    delegate_ = delegate;
    groupCreated_ = false;
    writes_ = 0;
    // The client is shared by the whole process and may still hold another manager's login, so it
    // is set at each start.
    GContactsClient::shared().setCredentials(username_, password_);
    groupStep();
}

void GContactsSyncManager::verifyCredentials(ui::Weak<GContactsSyncManagerDelegate> delegate) {
    begin(Kind::Verify, delegate);
}

void GContactsSyncManager::pullSyncData(ui::Weak<GContactsSyncManagerDelegate> delegate) { begin(Kind::Pull, delegate); }

void GContactsSyncManager::pushSyncData(std::vector<foundation::Date> periodStarts,
                                        std::vector<foundation::Date> pregnancies, bool pregnancyEnabled,
                                        std::int64_t periodLength, std::int64_t cycleLength,
                                        std::int64_t ovulationDay, ui::Weak<GContactsSyncManagerDelegate> delegate) {
    values_ = {std::move(periodStarts), std::move(pregnancies), pregnancyEnabled, periodLength, cycleLength,
               ovulationDay, username_, password_};
    pushes_.push_back(values_);
    // With an outcome other than Service nothing is sent. Hold leaves the push open until
    // finishHeldPush is called; Succeed reports success and the remaining outcomes report failure.
    if (outcome_ != Outcome::Service) {
        ++request_;
        kind_ = Kind::Push;
        delegate_ = delegate;
        if (outcome_ != Outcome::Hold) finishHeldPush(outcome_ == Outcome::Succeed);
        return;
    }
    contactJustWritten = false;
    begin(Kind::Push, delegate);
}

void GContactsSyncManager::finishHeldPush(bool success) {
    // A manager gone before the report reports nothing.
    std::weak_ptr<bool> alive = alive_;
    // Posted even with a delay of 0, so that the delegate is not called from inside pushSyncData.
    foundation::dispatchAfter(0, [this, alive, success] {
        if (alive.lock()) report(success);
    });
}

// Runs at the start of a sync and again after createGroup, so a new group is picked up from the
// service's own list together with its id.
void GContactsSyncManager::groupStep() {
    groupFeed_.reset();
    GContactsClient::shared().fetchGroupFeed(guarded([this](const GContactsFeed& feed) {
                                                 groupFeed_ = feed;
                                                 // For a verification the arrival of the feed is the
                                                 // answer; whether the sync group exists does not
                                                 // matter.
                                                 if (kind_ == Kind::Verify) {
                                                     finish();
                                                     return;
                                                 }
                                                 // A pull reaches this point as well as a push, so a
                                                 // pull also creates a missing group.
                                                 if (const auto* group = entryTitled(groupFeed_, GContactsSyncGroupTitle))
                                                     contactStep(*group);
                                                 else
                                                     createGroup();
                                             }),
                                             guarded([this](const foundation::Error& error) {
                                                 groupFeed_.reset();
                                                 fail(error);
                                             }));
}

void GContactsSyncManager::createGroup() {
    // A group that the service took but does not list would be created for ever.
    if (groupCreated_) {
        fail(foundation::Error::withDescription(GContactsErrorDomain, GContactsErrorBadFeed,
                                                "The sync group is missing after it was created."));
        return;
    }
    // Set before the request and cleared only in begin, which limits one sync to one attempt.
    groupCreated_ = true;
    GContactsEntry group;
    group.title = GContactsSyncGroupTitle;
    // groupFeed_ has a value here because the reply that stored it is what calls this method.
    GContactsClient::shared().insertEntry(groupFeed_->postLink, group, true,
                                          guarded([this](const GContactsEntry&) { groupStep(); }),
                                          guarded([this](const foundation::Error& error) { fail(error); }));
}

// A push comes through here twice, first to find the contact to write and then to see that the
// service lists it. The group is copied into the handler because the reference points into
// groupFeed_, which groupStep resets.
void GContactsSyncManager::contactStep(const GContactsEntry& group) {
    GContactsClient::shared().fetchContactFeed(
        group.id, guarded([this, group](const GContactsFeed& feed) {
            contactFeed_ = feed;
            const GContactsEntry* contact = entryTitled(contactFeed_, GContactsSyncContactTitle);
            if (kind_ == Kind::Pull) {
                // The contact may be null; pullValues then answers zeros and a null list.
                finish(pullValues(contact));
                return;
            }
            // This is the second pass of a push. Without the flag the contact found would go to
            // writeContact once more and fail on its limit of one write.
            if (contact && contactJustWritten) {
                contactJustWritten = false;
                finish();
                return;
            }
            writeContact(contact, group);
        }),
        guarded([this](const foundation::Error& error) { fail(error); }));
}

void GContactsSyncManager::writeContact(const GContactsEntry* existing, const GContactsEntry& group) {
    // One write per push: a contact the service does not show after it was written fails.
    if (writes_ > 0) {
        fail(foundation::Error::withDescription(GContactsErrorDomain, GContactsErrorBadFeed,
                                                "The sync contact is missing after it was written."));
        return;
    }
    ++writes_;
    contactJustWritten = true;
    GContactsEntry contact;
    if (existing) {
        // Starting from the service's own entry sends its id and edit link back and keeps its
        // title, organizations and memberships.
        contact = *existing;
    } else {
        contact.title = GContactsSyncContactTitle;
        contact.organizations.push_back({GContactsSyncOrganization, "Custom"});
        contact.groupMemberships.push_back(group.id);
    }
    // Each push writes all three formats and replaces the properties that were there. The order
    // matters: when no name matches, pullValues takes the third.
    contact.extendedProperties = {{GContactsSyncData, syncDataValue(values_)},
                                  {GContactsSyncData2, syncData2Value(values_)},
                                  {GContactsSyncData3, syncData3Value(values_)}};
    auto written = guarded([this, group](const GContactsEntry&) { contactStep(group); });
    auto failed = guarded([this](const foundation::Error& error) { fail(error); });
    if (existing) GContactsClient::shared().updateEntry(contact, written, failed);
    else GContactsClient::shared().insertEntry(contactFeed_->postLink, contact, false, written, failed);
}

void GContactsSyncManager::fail(const foundation::Error& error) {
    contactJustWritten = false;
    ++request_; // nothing more of this request is reported
    auto* delegate = delegate_.get();
    if (!delegate) return;
    switch (kind_) {
    case Kind::Verify: delegate->syncManagerDidFailToVerify(*this, error); break;
    case Kind::Pull: delegate->syncManagerDidFailToPull(*this, error); break;
    case Kind::Push: delegate->syncManagerDidFailToPush(*this, error); break;
    }
}

// The number goes up before the delegate is called, because a delegate may start its next sync
// from the callback, and raising it afterwards would cut that sync off. The values reach the
// delegate only for a pull.
void GContactsSyncManager::finish(const nlohmann::json& values) {
    ++request_;
    auto* delegate = delegate_.get();
    if (!delegate) return;
    switch (kind_) {
    case Kind::Verify: delegate->syncManagerDidFinishVerification(*this); break;
    case Kind::Pull: delegate->syncManagerDidPull(*this, values); break;
    case Kind::Push: delegate->syncManagerDidPush(*this); break;
    }
}

// Answers a push that was not sent to the service, which is why kind_ is not consulted.
void GContactsSyncManager::report(bool success) {
    auto* delegate = delegate_.get();
    if (!delegate) return;
    if (success) delegate->syncManagerDidPush(*this);
    else delegate->syncManagerDidFailToPush(*this, foundation::Error::withDescription(GContactsErrorDomain, 1, "The push failed."));
}

// Each date ends in a comma and two numbers close the text: starts at 1000 and 2000 with lengths 5
// and 28 give "1000.000000,2000.000000,5, 28". integer() skips the blank when this is read back.
std::string GContactsSyncManager::syncDataValue(const Push& push) {
    std::string value;
    for (const auto& start : push.periodStarts) value += seconds(start) + ",";
    return value + std::to_string(push.periodLength) + ", " + std::to_string(push.cycleLength);
}

// The same dates with a tail of three numbers, such as "14, 5, 28" for ovulation day 14. The fixed
// tail is how a reader finds the end of the dates.
std::string GContactsSyncManager::syncData2Value(const Push& push) {
    std::string value;
    for (const auto& start : push.periodStarts) value += seconds(start) + ",";
    return value + std::to_string(push.ovulationDay) + ", " + std::to_string(push.periodLength) + ", " +
           std::to_string(push.cycleLength);
}

// Two lists of dates run together, so the tail of five begins with the number of pregnancies.
// Starts 1000 and 2000, one pregnancy at 3000, enabled, and 14, 5, 28 give
// "1000.000000,2000.000000,3000.000000,1, 1, 14, 5, 28".
std::string GContactsSyncManager::syncData3Value(const Push& push) {
    std::string value;
    for (const auto& start : push.periodStarts) value += seconds(start) + ",";
    for (const auto& pregnancy : push.pregnancies) value += seconds(pregnancy) + ",";
    return value + std::to_string(push.pregnancies.size()) + ", " + (push.pregnancyEnabled ? "1" : "0") + ", " +
           std::to_string(push.ovulationDay) + ", " + std::to_string(push.periodLength) + ", " +
           std::to_string(push.cycleLength);
}

// Chooses the format by the number of properties: three or more, two, or at most one. Numbers are
// read from the end, as the dates in front vary in number. The keys differ too: the pregnancy keys
// come only from the first format, and the last gives no ovulation key, so receivers must not
// count on them.
nlohmann::json GContactsSyncManager::pullValues(const GContactsEntry* contact) {
    nlohmann::json values = nlohmann::json::object();
    const std::vector<GContactsEntry::Property> none;
    const auto& properties = contact ? contact->extendedProperties : none;
    if (properties.size() >= 3) {
        std::size_t chosen = 2;
        for (std::size_t i = 0; i < 3; ++i)
            if (sameTitle(properties[i].name, GContactsSyncData3)) {
                chosen = i;
                break;
            }
        const auto all = parts(properties[chosen].value);
        const std::size_t count = all.size();
        // The tail alone takes five parts, so a shorter text is answered with zeros and nulls
        // instead of being read in part.
        if (count < 5) {
            values["PeriodStartValuesKey"] = nullptr;
            values["PregnancyValuesKey"] = nullptr;
            values["PregnancyEnabledKey"] = false;
            values["DefaultOvulationKey"] = 0;
            values["PeriodLengthKey"] = 0;
            values["DefaultCycleKey"] = 0;
            return values;
        }
        values["DefaultCycleKey"] = integer(all[count - 1]);
        values["PeriodLengthKey"] = integer(all[count - 2]);
        values["DefaultOvulationKey"] = integer(all[count - 3]);
        values["PregnancyEnabledKey"] = integer(all[count - 4]) != 0;
        // A count larger than the parts before it takes what there is.
        const std::int64_t stated = std::max<std::int64_t>(integer(all[count - 5]), 0);
        const std::size_t pregnancies =
            static_cast<std::size_t>(std::min<std::int64_t>(stated, static_cast<std::int64_t>(count - 5)));
        // For the text "1000.000000,2000.000000,3000.000000,1, 1, 14, 5, 28" count is 8, three
        // parts precede the tail and stated is 1, so startsEnd is 2: parts 0 and 1 are starts,
        // part 2 is the pregnancy. A stated 9 would be cut to 3 and leave no starts.
        const std::size_t startsEnd = count - 5 - pregnancies;
        values["PregnancyValuesKey"] = textsOrNull(all, startsEnd, count - 5);
        values["PeriodStartValuesKey"] = textsOrNull(all, 0, startsEnd);
        return values;
    }
    if (properties.size() == 2) {
        // Takes the property that is not GContactsSyncData: the second when the first bears that
        // name, otherwise the first.
        const auto& property = sameTitle(properties[0].name, GContactsSyncData) ? properties[1] : properties[0];
        const auto all = parts(property.value);
        const std::size_t count = all.size();
        if (count >= 3) {
            values["DefaultCycleKey"] = integer(all[count - 1]);
            values["PeriodLengthKey"] = integer(all[count - 2]);
            values["DefaultOvulationKey"] = integer(all[count - 3]);
            values["PeriodStartValuesKey"] = textsOrNull(all, 0, count - 3);
        } else if (count == 2) {
            // Two parts hold only the period and cycle lengths, so the ovulation day gets the
            // fixed value 1 and there are no dates.
            values["DefaultCycleKey"] = integer(all[1]);
            values["PeriodLengthKey"] = integer(all[0]);
            values["DefaultOvulationKey"] = 1;
            values["PeriodStartValuesKey"] = nullptr;
        } else {
            values["DefaultCycleKey"] = 0;
            values["PeriodLengthKey"] = 0;
            values["DefaultOvulationKey"] = 0;
            values["PeriodStartValuesKey"] = nullptr;
        }
        return values;
    }
    // A missing contact and one without properties also end here: the empty text splits into one
    // part, which leads to the zeros below.
    const std::string value = properties.empty() ? std::string() : properties[0].value;
    const auto all = parts(value);
    const std::size_t count = all.size();
    if (count >= 2) {
        values["DefaultCycleKey"] = integer(all[count - 1]) - 1;
        values["PeriodLengthKey"] = integer(all[count - 2]);
        values["PeriodStartValuesKey"] = textsOrNull(all, 0, count - 2);
    } else {
        values["DefaultCycleKey"] = 0;
        values["PeriodLengthKey"] = 0;
        values["PeriodStartValuesKey"] = nullptr;
    }
    return values;
}

void GContactsSyncManager::pushRecordsOfThisDevice(ui::Weak<GContactsSyncManagerDelegate> delegate) {
    setSyncing(true);
    // The login has to be in place before pushSyncData, which copies it into the push and, through
    // begin, hands it to the client.
    const GContactsAccount credentials = GContactsAccount::load();
    setUsername(credentials.username);
    setPassword(credentials.password);
    std::vector<foundation::Date> starts, pregnancies;
    // Entries without a date are left out, so the lists may be shorter than what Period returned.
    for (const auto& p : Period::last24PeriodStartDates())
        if (auto d = p.date()) starts.push_back(*d);
    for (const auto& p : Period::allPregnancyEndDates())
        if (auto d = p.date()) pregnancies.push_back(*d);
    auto& defaults = foundation::UserDefaults::standard();
    pushSyncData(std::move(starts), std::move(pregnancies), defaults.boolForKey(PregnancyModeEnabledKey),
                 defaults.integerForKey(PeriodDaysKey), defaults.integerForKey(DefaultCycleKey),
                 defaults.integerForKey(DefaultOvulationKey), delegate);
}

// Null when the application's delegate is of another type, since dynamic_cast on a pointer does
// not throw; callers have to test the answer.
GContactsSyncHolder* GContactsSyncHolder::current() {
    return dynamic_cast<GContactsSyncHolder*>(ui::Application::shared().delegate());
}
