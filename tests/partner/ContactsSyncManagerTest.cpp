#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "partner/GContactsClient.h"
#include "partner/GContactsSyncManager.h"
#include "platform/foundation/Folders.h"
#include "tests/support/ContactsFeedStandIn.h"
#include "tests/support/TestEnvironment.h"

using nlohmann::json;
using testsupport::ContactsFeedStandIn;
using Step = ContactsFeedStandIn::Step;
using FeedFault = ContactsFeedStandIn::Fault;
using Strings = std::vector<std::string>;

namespace {

constexpr const char* kUser = "sync@example.com";
constexpr const char* kPassword = "gpass";

class Recorder : public GContactsSyncManagerDelegate {
public:
    Strings calls;
    json values;
    foundation::Error error;
    void syncManagerDidPush(GContactsSyncManager&) override { calls.push_back("pushed"); }
    void syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error& e) override { failed("push", e); }
    void syncManagerDidFinishVerification(GContactsSyncManager&) override { calls.push_back("verified"); }
    void syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error& e) override { failed("verify", e); }
    void syncManagerDidPull(GContactsSyncManager&, const json& v) override {
        calls.push_back("pulled");
        values = v;
    }
    void syncManagerDidFailToPull(GContactsSyncManager&, const foundation::Error& e) override { failed("pull", e); }

private:
    void failed(const std::string& kind, const foundation::Error& e) {
        calls.push_back(kind + " failed " + std::to_string(e.code));
        error = e;
    }
};

class ContactsSyncManagerTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ContactsSyncManagerTest()
        : certificate_(testsupport::makeTestCertificate(foundation::Folders::data() / "tls")), feed(certificate_) {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setContactsHost(feed.baseURL());
        configuration->setTrustedCAFile(certificate_.caFile);
        MNWebService::sharedService().setConfiguration(configuration);
        GContactsClient::shared().clearCache();
        feed.addAccount(kUser, kPassword);
        manager.setUsername(kUser);
        manager.setPassword(kPassword);
    }
    ~ContactsSyncManagerTest() override {
        feed.release();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        GContactsClient::shared().clearCache();
    }

    // Runs a request to its end and a little beyond (a second report would show).
    void run(const std::function<void()>& start) {
        const std::size_t before = recorder.calls.size();
        start();
        ASSERT_TRUE(waitFor([&] { return recorder.calls.size() > before; }));
        settle(0.1);
        EXPECT_EQ(recorder.calls.size(), before + 1) << "one report per request";
    }
    void push(std::vector<foundation::Date> starts, std::vector<foundation::Date> pregnancies = {},
              std::int64_t periodLength = 4, std::int64_t cycleLength = 27) {
        run([&] { manager.pushSyncData(starts, pregnancies, false, periodLength, cycleLength, 14, &recorder); });
    }
    const ContactsFeedStandIn::Entry* syncContact() {
        contacts_ = feed.contacts(kUser);
        return contacts_.empty() ? nullptr : &contacts_.front();
    }

    testsupport::TestCertificate certificate_;
    ContactsFeedStandIn feed;
    GContactsSyncManager manager;
    Recorder recorder;
    std::vector<ContactsFeedStandIn::Entry> contacts_;
};

TEST_F(ContactsSyncManagerTest, VerificationNeedsTheGroupQueryAloneAndAWrongPasswordFails) {
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls, Strings{"verified"});
    EXPECT_EQ(feed.log(), Strings{"GET groups"}) << "no group needed, none created";
    const auto request = feed.server().requests().back();
    EXPECT_EQ(request.header("User-Agent"), "Tovani-Menolia-4.6");
    EXPECT_EQ(request.query, "max-results=2000&showdeleted=false");
    EXPECT_TRUE(manager.groupFeed());

    // Unchanged: the service answers 304 and the kept feed serves.
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls.back(), "verified");
    EXPECT_NE(feed.server().requests().back().header("If-None-Match"), "");

    manager.setPassword("GPASS");
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls.back(), "verify failed 401");
    EXPECT_EQ(recorder.error.domain, GContactsErrorDomain);
    EXPECT_FALSE(manager.groupFeed());
}

TEST_F(ContactsSyncManagerTest, FirstPushCreatesGroupAndContactAndASecondUpdatesIt) {
    const foundation::Date start(1522627200);
    push({start});
    EXPECT_EQ(recorder.calls, Strings{"pushed"});
    EXPECT_EQ(feed.log(),
              (Strings{"GET groups", "POST group", "GET groups", "GET contacts", "POST contact", "GET contacts"}));
    const auto groups = feed.groups(kUser);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].title, "Menolia Sync Group");
    const auto* contact = syncContact();
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->title, "Menolia Sync");
    EXPECT_EQ(contact->orgName, "Do not edit/delete, used to sync to Menolia");
    EXPECT_EQ(contact->orgLabel, "Custom");
    EXPECT_EQ(contact->groupID, groups[0].id);
    ASSERT_EQ(contact->properties.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Menolia Sync Data", "1522627200.000000,4, 27"},
        {"Menolia Sync Data 2", "1522627200.000000,14, 4, 27"},
        {"Menolia Sync Data 3", "1522627200.000000,0, 0, 14, 4, 27"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(contact->properties[i].name, expected[i].first);
        EXPECT_EQ(contact->properties[i].value, expected[i].second);
    }
    // The contacts query names the group.
    EXPECT_NE(feed.server().requests().back().query.find("group="), std::string::npos);

    feed.clearLog();
    push({start, foundation::Date(1525046400)}, {foundation::Date(1526000000)}, 5, 29);
    EXPECT_EQ(recorder.calls, (Strings{"pushed", "pushed"}));
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts", "PUT contact", "GET contacts"}));
    contact = syncContact();
    ASSERT_TRUE(contact);
    EXPECT_EQ(feed.contacts(kUser).size(), 1u);
    ASSERT_EQ(contact->properties.size(), 3u);
    EXPECT_EQ(contact->properties[2].value, "1522627200.000000,1525046400.000000,1526000000.000000,1, 0, 14, 5, 29");
    EXPECT_EQ(contact->orgLabel, "Custom") << "the rest of the contact stays";
}

TEST_F(ContactsSyncManagerTest, AFailedWriteIsWrittenAgainByTheNextPush) {
    push({foundation::Date(1522627200)});
    feed.setFault(Step::Update, FeedFault::ServerError);
    feed.clearLog();
    push({foundation::Date(1525046400)});
    EXPECT_EQ(recorder.calls.back(), "push failed 500");
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts", "PUT contact"}));

    feed.setFault(Step::Update, FeedFault::None);
    feed.clearLog();
    push({foundation::Date(1525046400)});
    EXPECT_EQ(recorder.calls.back(), "pushed");
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts", "PUT contact", "GET contacts"}));
    EXPECT_EQ(syncContact()->properties[0].value, "1525046400.000000,4, 27");
}

TEST_F(ContactsSyncManagerTest, FailuresOfEachStepReachTheCallerOnce) {
    struct Case {
        Step step;
        FeedFault fault;
        long code;
        Strings log;
    };
    const Case cases[] = {
        {Step::GroupFeed, FeedFault::Forbidden, 403, {"GET groups"}},
        {Step::Insert, FeedFault::ServerError, 500, {"GET groups", "POST group"}},
        {Step::ContactFeed, FeedFault::Unauthorized, 401, {"GET groups", "POST group", "GET groups", "GET contacts"}},
        {Step::ContactFeed, FeedFault::Malformed, GContactsErrorBadFeed, {"GET groups", "POST group", "GET groups", "GET contacts"}},
    };
    for (const auto& c : cases) {
        ContactsFeedStandIn fresh(certificate_);
        fresh.addAccount(kUser, kPassword);
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setContactsHost(fresh.baseURL());
        configuration->setTrustedCAFile(certificate_.caFile);
        MNWebService::sharedService().setConfiguration(configuration);
        fresh.setFault(c.step, c.fault);
        push({foundation::Date(1522627200)});
        EXPECT_EQ(recorder.calls.back(), "push failed " + std::to_string(c.code)) << c.code;
        EXPECT_EQ(fresh.log(), c.log);
        EXPECT_TRUE(fresh.contacts(kUser).empty());
    }
}

TEST_F(ContactsSyncManagerTest, TitlesDifferingInCaseAreUsed) {
    const std::string group = feed.addGroup(kUser, "menolia SYNC group");
    feed.addContact(kUser, "MENOLIA sync", group, {{"Menolia Sync Data", "4, 28"}});
    push({foundation::Date(1522627200)});
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts", "PUT contact", "GET contacts"}));
    ASSERT_EQ(feed.contacts(kUser).size(), 1u);
    EXPECT_EQ(syncContact()->properties.size(), 3u);

    run([&] { manager.pullSyncData(&recorder); });
    EXPECT_EQ(recorder.values["PeriodStartValuesKey"], json::array({"1522627200.000000"}));
}

TEST_F(ContactsSyncManagerTest, PullsReadEachValueFormat) {
    struct Case {
        const char* name;
        std::vector<ContactsFeedStandIn::Property> properties; // empty name: no contact at all
        json expected;
    };
    const Case cases[] = {
        {"third format",
         {{"Menolia Sync Data", "x"}, {"Menolia Sync Data 2", "y"},
          {"Menolia Sync Data 3", "1522627200.000000,1525046400.000000,1526000000.000000,1, 1, 14, 4, 27"}},
         {{"PeriodStartValuesKey", {"1522627200.000000", "1525046400.000000"}},
          {"PregnancyValuesKey", {"1526000000.000000"}},
          {"PregnancyEnabledKey", true},
          {"DefaultOvulationKey", 14},
          {"PeriodLengthKey", 4},
          {"DefaultCycleKey", 27}}},
        {"first format", {{"Menolia Sync Data", "1522627200.000000,4, 28"}},
         {{"PeriodStartValuesKey", {"1522627200.000000"}}, {"PeriodLengthKey", 4}, {"DefaultCycleKey", 27}}},
        {"second format, two parts", {{"Menolia Sync Data", "a"}, {"Menolia Sync Data 2", "4, 28"}},
         {{"PeriodStartValuesKey", nullptr}, {"DefaultOvulationKey", 1}, {"PeriodLengthKey", 4}, {"DefaultCycleKey", 28}}},
        {"second format", {{"Other", "1522627200.000000,12, 4, 28"}, {"Menolia Sync Data", "a"}},
         {{"PeriodStartValuesKey", {"1522627200.000000"}}, {"DefaultOvulationKey", 12}, {"PeriodLengthKey", 4},
          {"DefaultCycleKey", 28}}},
        {"third format, four parts", {{"Menolia Sync Data 3", "1, 14, 4, 27"}, {"b", "1"}, {"c", "2"}},
         {{"PeriodStartValuesKey", nullptr}, {"PregnancyValuesKey", nullptr}, {"PregnancyEnabledKey", false},
          {"DefaultOvulationKey", 0}, {"PeriodLengthKey", 0}, {"DefaultCycleKey", 0}}},
        {"third format, a pregnancy count beyond the parts", {{"a", "x"}, {"b", "y"}, {"Menolia Sync Data 3", "99, 0, 14, 4, 27"}},
         {{"PeriodStartValuesKey", nullptr}, {"PregnancyValuesKey", nullptr}, {"PregnancyEnabledKey", false},
          {"DefaultOvulationKey", 14}, {"PeriodLengthKey", 4}, {"DefaultCycleKey", 27}}},
        {"no contact", {{"", ""}}, {{"PeriodStartValuesKey", nullptr}, {"PeriodLengthKey", 0}, {"DefaultCycleKey", 0}}},
    };
    for (const auto& c : cases) {
        ContactsFeedStandIn fresh(certificate_);
        fresh.addAccount(kUser, kPassword);
        const std::string freshGroup = fresh.addGroup(kUser, "Menolia Sync Group");
        if (c.properties.front().name[0]) fresh.addContact(kUser, "Menolia Sync", freshGroup, c.properties);
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setContactsHost(fresh.baseURL());
        configuration->setTrustedCAFile(certificate_.caFile);
        MNWebService::sharedService().setConfiguration(configuration);
        run([&] { manager.pullSyncData(&recorder); });
        EXPECT_EQ(recorder.calls.back(), "pulled") << c.name;
        EXPECT_EQ(recorder.values, c.expected) << c.name;
        EXPECT_EQ(fresh.log(), (Strings{"GET groups", "GET contacts"})) << c.name << ": a pull writes nothing";
    }
}

TEST_F(ContactsSyncManagerTest, ValuesAreWrittenInTheCLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this machine";
    push({foundation::Date(1522627200.25)});
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(syncContact());
    EXPECT_EQ(syncContact()->properties[0].value, "1522627200.250000,4, 27");
}

TEST_F(ContactsSyncManagerTest, RepliesAreReadAsOutsideInput) {
    // A "next" link elsewhere is not followed; one to the page itself ends after ten pages.
    feed.setFault(Step::GroupFeed, FeedFault::NextElsewhere);
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls.back(), "verified");
    EXPECT_EQ(feed.log(), Strings{"GET groups"});

    feed.clearLog();
    feed.setFault(Step::GroupFeed, FeedFault::NextToItself);
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls.back(), "verified");
    EXPECT_EQ(feed.log(), Strings(10, "GET groups"));

    struct Case {
        FeedFault fault;
        const char* domain;
        long code;
    };
    for (const Case& c : {Case{FeedFault::Oversized, URLErrorDomain, URLErrorDataLengthExceedsMaximum},
                          Case{FeedFault::WithDTD, GContactsErrorDomain, GContactsErrorBadFeed},
                          Case{FeedFault::Malformed, GContactsErrorDomain, GContactsErrorBadFeed}}) {
        feed.setFault(Step::GroupFeed, c.fault);
        run([&] { manager.verifyCredentials(&recorder); });
        EXPECT_EQ(recorder.error.domain, c.domain);
        EXPECT_EQ(recorder.error.code, c.code);
    }

    // A property value over 64 KB is refused.
    foundation::Error error;
    const std::string big(GContactsClient::maxPropertyBytes + 1, '1');
    EXPECT_FALSE(GContactsClient::parseFeed("<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\">"
                                            "<entry><title>Menolia Sync</title><gd:extendedProperty name=\"a\" value=\"" +
                                                big + "\"/></entry></feed>",
                                            &error));
    EXPECT_EQ(error.code, GContactsErrorBadFeed);
}

TEST_F(ContactsSyncManagerTest, TheLoginGoesOnlyToTheConfiguredService) {
    // A post link on another host gets no request.
    testsupport::LocalHttpServer other(certificate_);
    feed.server().serve("/m8/feeds/groups/default/full",
                        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><link rel=\"http://schemas.google.com/g/2005#post\" "
                        "href=\"" + other.baseURL() + "m8/feeds/groups/default/full\"/></feed>",
                        200, "application/atom+xml");
    push({foundation::Date(1522627200)});
    EXPECT_EQ(recorder.calls.back(), "push failed " + std::to_string(GContactsErrorRefusedAddress));
    EXPECT_TRUE(other.requests().empty());

    // Plain http only to this machine.
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setContactsHost("http://contacts.example.com/");
    MNWebService::sharedService().setConfiguration(configuration);
    run([&] { manager.verifyCredentials(&recorder); });
    EXPECT_EQ(recorder.calls.back(), "verify failed " + std::to_string(GContactsErrorRefusedAddress));
}

TEST_F(ContactsSyncManagerTest, TheServiceAddressComesFromTheServicesFile) {
    EXPECT_EQ(MNServiceConfiguration::testConfiguration()->contactsHost().rfind(".invalid/"),
              MNServiceConfiguration::testConfiguration()->contactsHost().size() - 9);
    struct Case {
        const char* value;
        std::string expected; // empty: the preset stays
    };
    for (const Case& c : {Case{"https://contacts.example.com", "https://contacts.example.com/"},
                          Case{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
                          Case{"http://contacts.example.com/", ""}, Case{"ftp://contacts.example.com/", ""}}) {
        ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(),
                                                    json{{"contactsHost", c.value}}.dump()));
        const std::string host = MNServiceConfiguration::productionConfiguration()->contactsHost();
        if (c.expected.empty()) EXPECT_NE(host.find(".invalid/"), std::string::npos) << c.value;
        else EXPECT_EQ(host, c.expected) << c.value;
    }
}

TEST_F(ContactsSyncManagerTest, ANewRequestReplacesAHeldOne) {
    feed.setFault(Step::GroupFeed, FeedFault::Held);
    manager.verifyCredentials(&recorder);
    settle(0.2);
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 1) << "counted as work in flight";
    feed.setFault(Step::GroupFeed, FeedFault::None);
    manager.pullSyncData(&recorder);
    feed.release();
    ASSERT_TRUE(waitFor([&] { return !recorder.calls.empty(); }));
    settle(0.3);
    EXPECT_EQ(recorder.calls, Strings{"pulled"});
}

} // namespace
