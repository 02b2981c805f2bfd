// The TTC group chooser, the pre-posting checks and the community guidelines, against the maker
// API stand-in.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNCommunityGuidelinesViewController.h"
#include "community/MNAddPostViewController.h"
#include "community/MNPreAddPostOperation.h"
#include "community/TTCGroupSelectTableViewController.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Application.h"
#include "platform/web/WebKitWebView.h"
#include "views/QVBlogViewController.h"
#include "views/MNBorderedCellBackgroundView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/UITest.h"

namespace {

using nlohmann::json;
using testsupport::CommunityApi;

constexpr const char* kGroups = "api/v2/groups/ttc_category_groups.json";
constexpr const char* kGuidelines = "api/v2/posts/community_guidelines.json";

// One entry is added per call, so an empty vector means "never told" while a single nullopt means
// "told to go on without a group". A group that has no ID would also be recorded as nullopt.
struct GroupAnswers : TTCGroupSelectTableViewControllerDelegate {
    std::vector<std::optional<std::string>> ids;
    void ttcGroupSelectTableViewController(TTCGroupSelectTableViewController&,
                                           const std::optional<MNSymptomGroup>& group) override {
        ids.push_back(group ? group->uniqueID : std::nullopt);
    }
};

// Tests compare the whole vector where the number of answers matters, so a second callback fails
// them just as a wrong one does.
struct OperationAnswers : MNPreAddPostOperationDelegate {
    std::vector<std::string> seen;
    void preAddPostOperationDidFinish(MNPreAddPostOperation&) override { seen.push_back("finish"); }
    void preAddPostOperationDidCancel(MNPreAddPostOperation&) override { seen.push_back("cancel"); }
    void preAddPostOperationUpdateNameOrAgeRequired(MNPreAddPostOperation&) override { seen.push_back("profile"); }
};

// Cancel is recorded as well as finish, so a test that expects only "finish" also proves that no
// cancel came with it.
struct GuidelinesAnswers : MNCommunityGuidelinesViewControllerDelegate {
    std::vector<std::string> seen;
    void communityGuidelinesViewControllerDidFinish(MNCommunityGuidelinesViewController&) override {
        seen.push_back("finish");
    }
    void communityGuidelinesViewControllerDidCancel(MNCommunityGuidelinesViewController&) override {
        seen.push_back("cancel");
    }
};

class PrePostingTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    PrePostingTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        // The default group, id 2, is deliberately not the first in the list. A checkmark on the
        // second row can then only come from matching the default's ID, not from falling back to
        // row 0.
        community().setReply("GET", kGroups,
                             {{"default_group", {{"group", {{"id", 2}, {"name", "TTC over 35"}}}}},
                              {"groups", json::array({{{"group", {{"id", 1}, {"name", "Trying to conceive"}}}},
                                                      {{"group", {{"id", 2}, {"name", "TTC over 35"}}}}})}});
        community().setReply("GET", kGuidelines, {{"guideline", {{"body", "B"}}}});
    }
    // The body runs while api and window still exist. Alerts and the signed-in user are reached
    // through statics, not through the fixture, so without clearing them they would carry over
    // into the next test.
    ~PrePostingTest() override {
        ui::AlertBox::dismissAllForTests();
        MNAccountService::sharedService().setCurrentUserInfo(std::nullopt);
        MNWebService::sharedService().stop();
        // Lets go of a reply that a test may still be holding, and does so only after the service
        // has been told to stop.
        api.server().release();
    }
    CommunityApi& community() { return api.community(); }
    // A key left out of the fields stays absent from the profile. That is how the tests tell a
    // missing name from an empty one.
    static void setProfile(const json& fields) {
        MNAccountService::sharedService().setCurrentUserInfo(MNUserInfo::initWithDictionary(fields));
    }
    // Gives an empty string when MENOLIA_SHOTS is unset or empty, which callers read as "take no
    // picture". With MENOLIA_SHOTS set to "out", the name "alert-100.png" becomes
    // "out/alert-100.png".
    static std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return keep && *keep ? (std::filesystem::path(keep) / name).string() : std::string();
    }
    // The button is dereferenced without a check, so call this only for a screen that has already
    // set up its right bar button.
    bool nextEnabled(ui::ViewController& screen) {
        return screen.navigationItem().rightBarButtonItem()->isEnabled();
    }

    testsupport::MakerApiStandIn api;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PrePostingTest, ChooserChecksTheDefaultGroupAndMovesTheCheckmark) {
    auto chooser = std::make_shared<TTCGroupSelectTableViewController>();
    GroupAnswers answers;
    chooser->setDelegate(&answers);
    // The application's bars are opaque; the chooser leaves its insets alone.
    auto nav = std::make_shared<ui::NavigationController>(chooser);
    nav->navigationBar().setTranslucent(false);
    window = show(nav);
    EXPECT_EQ(chooser->title(), "Choose Group");
    EXPECT_FALSE(nextEnabled(*chooser)) << "no reply yet";
    // Next turning on is the sign that the reply has been handled. The rows and checkmarks below
    // can be read only after this wait.
    ASSERT_TRUE(waitFor([&] { return nextEnabled(*chooser); }));
    EXPECT_FALSE(chooser->fetchTTCGroupsTask()) << "let go once it ended";
    // Reads one mark per row of section 0, with a missing cell counted as unmarked. Comparing the
    // whole vector proves that exactly one row is checked, not merely that the expected one is.
    auto checked = [&] {
        std::vector<bool> marks;
        for (int row = 0; row < chooser->tableView()->numberOfRows(0); ++row) {
            auto cell = chooser->tableView()->cellForRow({0, row});
            marks.push_back(cell && cell->accessoryType() == ui::TableViewCellAccessory::Checkmark);
        }
        return marks;
    };
    // Rows follow the reply's order, ids 1 and 2, so the default id 2 gives {false, true}.
    EXPECT_EQ(checked(), (std::vector<bool>{false, true})) << driver.dump();
    if (!shot("choose-group-unit.png").empty()) driver.snapshot(shot("choose-group-unit.png"));
    ASSERT_TRUE(driver.tap("Trying to conceive"));
    EXPECT_EQ(checked(), (std::vector<bool>{true, false}));
    ASSERT_TRUE(driver.tap("Trying to conceive"));
    EXPECT_EQ(checked(), (std::vector<bool>{true, false})) << "the checked row changes nothing";
    // The checkmark carries the choice. The table's own selection is cleared after a tap, so it
    // cannot be used to find the chosen group.
    EXPECT_FALSE(chooser->tableView()->indexPathForSelectedRow());
    ASSERT_TRUE(driver.tap("Next"));
    // The reply holds the number 1, but the group's ID is the string "1". The single entry also
    // shows that tapping rows tells the delegate nothing; only Next does.
    EXPECT_EQ(answers.ids, (std::vector<std::optional<std::string>>{"1"}));
}

TEST_F(PrePostingTest, ChooserAfterAFailedFetchGoesOnWithoutAGroup) {
    community().setFault(kGroups, CommunityApi::Fault::Status, 500);
    auto chooser = std::make_shared<TTCGroupSelectTableViewController>();
    GroupAnswers answers;
    chooser->setDelegate(&answers);
    window = show(std::make_shared<ui::NavigationController>(chooser));
    ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));
    EXPECT_EQ(driver.alert()->title(), "Error");
    // rfind with position 0 tests for a prefix, so more text may follow the sentence in the
    // message.
    EXPECT_EQ(driver.alert()->message().rfind("There was a problem communicating with the server.", 0), 0u);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // A failed fetch must still turn Next on, or the user would be stuck on a screen with nothing
    // to choose.
    EXPECT_TRUE(nextEnabled(*chooser));
    ASSERT_TRUE(driver.tap("Next"));
    EXPECT_EQ(answers.ids, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(PrePostingTest, ChooserWithoutADelegatePopsAndLeavingCancelsTheFetch) {
    // A plain screen lies beneath the chooser, so that the pop made by Next has somewhere to go
    // and can be seen.
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    window = show(nav);
    // Replaces the constructor's reply before the push, as the chooser must meet an empty list
    // with no default. Next has to turn on all the same.
    community().setReply("GET", kGroups, {{"groups", json::array()}}); // no default group
    auto chooser = std::make_shared<TTCGroupSelectTableViewController>();
    nav->pushViewController(chooser, false);
    ASSERT_TRUE(waitFor([&] { return nextEnabled(*chooser); }));
    EXPECT_FALSE(chooser->selectedGroup());
    ASSERT_TRUE(driver.tap("Next"));
    driver.settle();
    EXPECT_EQ(nav->topViewController(), root.get());

    // Leaving while the reply is held cancels it; the late reply changes nothing.
    community().setFault(kGroups, CommunityApi::Fault::Held);
    // The test keeps its own reference, so the chooser can still be examined after the navigation
    // controller has let it go.
    auto second = std::make_shared<TTCGroupSelectTableViewController>();
    nav->pushViewController(second, false);
    // The first chooser's request is already counted, so 2 means that the second one has reached
    // the server. Popping before that would not exercise a request in flight.
    ASSERT_TRUE(waitFor([&] { return community().requestCount(kGroups) >= 2; }));
    ASSERT_TRUE(second->fetchTTCGroupsTask());
    nav->popViewController(false);
    driver.settle();
    EXPECT_FALSE(second->fetchTTCGroupsTask());
    // The reply is let go only after the task has been dropped. The half second that follows gives
    // it time to arrive; without the wait, the checks below could pass merely because nothing had
    // come yet.
    api.server().release();
    driver.settle(0.5);
    EXPECT_FALSE(nextEnabled(*second));
    EXPECT_TRUE(second->ttcGroups().empty());
}

TEST_F(PrePostingTest, ChecksFollowTheProfile) {
    // The outcome is "finish", "guidelines" or "alert " followed by the alert's tag, and the loop
    // below builds the same text from what it observes.
    struct Case {
        const char* name;
        json profile; // null: nobody signed in
        std::string outcome;
    };
    // The cases sit on both sides of two limits. A score of 2 with 5 posts passes, a score of 1
    // fails even with 100 posts, and 4 posts fail even with a score of 7, so neither makes up for
    // the other. An empty name counts as present. With both name and age missing the answer is
    // 100, so the name alert wins over the age alert.
    const std::vector<Case> cases = {
        {"complete and rated", {{"first_name", "Ann"}, {"age", 30}, {"quality_score", 2}, {"public_posts_count", 5}}, "finish"},
        {"low score", {{"first_name", "Ann"}, {"age", 30}, {"quality_score", 1}, {"public_posts_count", 100}}, "guidelines"},
        {"few posts", {{"first_name", "Ann"}, {"age", 30}, {"quality_score", 7}, {"public_posts_count", 4}}, "guidelines"},
        {"negative score", {{"first_name", "Ann"}, {"age", 30}, {"quality_score", -3}, {"public_posts_count", 9}}, "guidelines"},
        {"empty name", {{"first_name", ""}, {"age", 30}, {"quality_score", 2}, {"public_posts_count", 5}}, "finish"},
        {"no name, no age", {{"quality_score", 2}, {"public_posts_count", 5}}, "alert 100"},
        {"no age", {{"first_name", "Ann"}, {"quality_score", 2}, {"public_posts_count", 5}}, "alert 101"},
        {"signed out", nullptr, "alert 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The signed-out case holds a JSON null, which must clear the user instead of being turned
        // into a profile.
        if (c.profile.is_null()) MNAccountService::sharedService().setCurrentUserInfo(std::nullopt);
        else setProfile(c.profile);
        auto parent = std::make_shared<ui::ViewController>();
        auto nav = std::make_shared<ui::NavigationController>(parent);
        window = show(nav);
        OperationAnswers answers;
        MNPreAddPostOperation operation(parent.get(), &answers);
        operation.runChecks();
        driver.settle();
        // Starts from the first callback, or "" if there was none. An alert or a pushed guidelines
        // screen then replaces it, since in those cases the operation is still waiting for the
        // user.
        std::string outcome = answers.seen.empty() ? "" : answers.seen.front();
        if (auto* alert = dynamic_cast<ui::AlertView*>(driver.alert())) {
            outcome = "alert " + std::to_string(alert->tag());
            EXPECT_EQ(alert->title(), "");
            EXPECT_EQ(ui::AlertBox::shown().size(), 1u) << "one alert only";
        }
        if (dynamic_cast<MNCommunityGuidelinesViewController*>(nav->topViewController())) outcome = "guidelines";
        EXPECT_EQ(outcome, c.outcome);
        // The alert belongs to this pass's operation, which is destroyed at the end of the pass.
        // Left up, it would also be taken for the next case's outcome.
        ui::AlertBox::dismissAllForTests();
    }
}

TEST_F(PrePostingTest, AlertButtonsReportCancelOrProfile) {
    struct Case {
        json profile;
        long tag;
        const char* message;
        const char* button;
        const char* outcome;
    };
    const std::string complete = "In order to participate in Menolia Social, you need to complete your first name, last "
                                 "name & age in your profile.";
    const std::string age = "It is required that you input your age to participate in Menolia Social. You may opt to "
                            "hide your age in your profile.";
    // The message pointers borrow from the two strings above, which must therefore outlive this
    // table. An age alone leaves the name missing and gives 100; a name alone leaves the age
    // missing and gives 101.
    const std::vector<Case> cases = {
        {{{"age", 30}}, 100, complete.c_str(), "Cancel", "cancel"},
        {{{"age", 30}}, 100, complete.c_str(), "OK", "profile"},
        {{{"first_name", "Ann"}}, 101, age.c_str(), "Cancel", "cancel"},
        {{{"first_name", "Ann"}}, 101, age.c_str(), "OK", "profile"},
    };
    auto parent = std::make_shared<ui::ViewController>();
    window = show(std::make_shared<ui::NavigationController>(parent));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.button);
        setProfile(c.profile);
        OperationAnswers answers;
        MNPreAddPostOperation operation(parent.get(), &answers);
        operation.runChecks();
        auto* alert = dynamic_cast<ui::AlertView*>(driver.alert());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), c.tag);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitle(0), "Cancel");
        EXPECT_EQ(alert->buttonTitle(1), "OK");
        if (c.tag == 100 && !shot("alert-100.png").empty()) driver.snapshot(shot("alert-100.png"));
        ASSERT_TRUE(driver.pressAlertButton(c.button));
        // Runs the dismissal to its end before the answers are read, so that a late or repeated
        // callback is caught too.
        driver.settle();
        EXPECT_EQ(answers.seen, (std::vector<std::string>{c.outcome}));
    }

    // An alert of another tag is none of the operation's business.
    OperationAnswers answers;
    MNPreAddPostOperation operation(parent.get(), &answers);
    // Never shown; it only serves as the argument of the direct call below. Button 1 is OK, which
    // reports "profile" for tags 100 and 101, so the empty result comes from tag 7 alone.
    auto other = std::make_shared<ui::AlertView>("", "", &operation, "Cancel", std::vector<std::string>{"OK"});
    other->setTag(7);
    operation.didDismissWithButtonIndex(*other, 1);
    EXPECT_TRUE(answers.seen.empty());
}

TEST_F(PrePostingTest, GuidelinesFinishPopsToTheParentAndBackReportsOneCancel) {
    // Name and age are complete, so no alert comes up, while the low score and post count send the
    // operation to the guidelines.
    setProfile({{"first_name", "Ann"}, {"age", 30}, {"quality_score", 1}, {"public_posts_count", 0}});
    auto parent = std::make_shared<ui::ViewController>();
    parent->setTitle("Chart");
    auto nav = std::make_shared<ui::NavigationController>(parent);
    window = show(nav);

    // Next: one finish, back on the parent, and no cancel after the pop.
    OperationAnswers answers;
    // One operation serves both halves of the test and must stay alive while its guidelines screen
    // is up, because the screen's answers reach the recorder through it.
    auto operation = std::make_shared<MNPreAddPostOperation>(parent.get(), &answers);
    operation->runChecks();
    driver.settle();
    auto* guidelines = dynamic_cast<MNCommunityGuidelinesViewController*>(nav->topViewController());
    ASSERT_TRUE(guidelines);
    // Before the reply the text is the link's words alone, so any other text means that the reply
    // has been put in. The body "B" then stands first, followed by a blank line and the link.
    ASSERT_TRUE(waitFor([&] { return guidelines->messageTextView()->text() != "Terms of Service"; }));
    EXPECT_EQ(guidelines->messageTextView()->text(), "B\n\nTerms of Service");
    EXPECT_FALSE(guidelines->spinner()->superview()) << "the spinner goes with the reply";
    const auto links = guidelines->messageTextView()->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].text, "Terms of Service");
    EXPECT_EQ(links[0].url, MNCommunityGuidelinesViewController::termsOfServiceAddress());
    EXPECT_EQ(guidelines->messageTextView()->linkTextAttributes().color, ui::Color::black());
    EXPECT_EQ(guidelines->borderedBackgroundView()->bgStyle(), 3);
    EXPECT_EQ(guidelines->title(), "Guidelines");
    EXPECT_FALSE(nav->navigationBar().isTranslucent());
    ASSERT_TRUE(driver.tap("Next"));
    // Lets the pop finish before the answers are compared. A cancel sent as the screen goes away
    // would show up here as a second entry.
    driver.settle();
    EXPECT_EQ(nav->topViewController(), parent.get());
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"finish"}));

    // Back: one cancel.
    answers.seen.clear();
    // The same operation runs again, which shows that an earlier finish does not use it up. The
    // new screen is looked up afresh, as the old raw pointer may not outlive the pop.
    operation->runChecks();
    driver.settle();
    ASSERT_TRUE(dynamic_cast<MNCommunityGuidelinesViewController*>(nav->topViewController()));
    ASSERT_TRUE(driver.back());
    driver.settle();
    EXPECT_EQ(nav->topViewController(), parent.get());
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"cancel"}));
}

TEST_F(PrePostingTest, GuidelinesFailureKeepsTheTermsAndBackgroundCancels) {
    // Two ways to fail: an error status, and a good status whose guideline has no body. The null
    // JSON in the first row means "keep the constructor's reply".
    const std::vector<std::pair<CommunityApi::Fault, json>> failures = {
        {CommunityApi::Fault::Status, json()},
        {CommunityApi::Fault::None, json{{"guideline", {{"title", "no body"}}}}},
    };
    for (const auto& [fault, reply] : failures) {
        SCOPED_TRACE(reply.dump());
        if (!reply.is_null()) community().setReply("GET", kGuidelines, reply);
        // Set on every pass, since Fault::None is what clears the status fault left by the first
        // one. The 500 matters only to Fault::Status.
        community().setFault(kGuidelines, fault, 500);
        GuidelinesAnswers answers;
        auto guidelines = std::make_shared<MNCommunityGuidelinesViewController>();
        guidelines->setDelegate(&answers);
        window = show(std::make_shared<ui::NavigationController>(guidelines));
        ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));
        EXPECT_EQ(driver.alert()->title(), "Error");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_EQ(guidelines->messageTextView()->text(), "Terms of Service");
        EXPECT_FALSE(guidelines->spinner()->superview());
        ASSERT_TRUE(driver.tap("Next"));
        // The user can go on although the guidelines never loaded, and the delegate hears exactly
        // one finish.
        EXPECT_EQ(answers.seen, (std::vector<std::string>{"finish"}));
        EXPECT_TRUE(guidelines->hasNotifiedFinish());
    }

    // Entering the background drops the held request; the spinner stays.
    community().setFault(kGuidelines, CommunityApi::Fault::Held);
    // The passes above have already asked for this path, so the wait below looks for a rise over
    // this count instead of a fixed number.
    const std::size_t asked = community().requestCount(kGuidelines);
    auto guidelines = std::make_shared<MNCommunityGuidelinesViewController>();
    window = show(std::make_shared<ui::NavigationController>(guidelines));
    ASSERT_TRUE(waitFor([&] { return community().requestCount(kGuidelines) > asked; }));
    ASSERT_TRUE(guidelines->fetchGuidelinesTask());
    // The request has to be dropped during the post itself, as the next line checks the task
    // without letting the run loop turn.
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(guidelines->fetchGuidelinesTask());
    api.server().release();
    driver.settle(0.5);
    // The spinner still in place and the absence of an alert show that the released reply was
    // neither used nor reported as an error.
    EXPECT_TRUE(guidelines->spinner()->superview());
    EXPECT_FALSE(driver.alert());
}

TEST_F(PrePostingTest, GuidelinesWithoutADelegateShowDoneOrOpenTheComposer) {
    // Presented on its own: "Done" closes it.
    auto host = std::make_shared<ui::ViewController>();
    window = show(host);
    // No delegate and no loadAddPostVC: the screen has nowhere to go on to, so its button reads
    // "Done" instead of "Next".
    auto alone = std::make_shared<MNCommunityGuidelinesViewController>();
    host->presentViewController(std::make_shared<ui::NavigationController>(alone), false);
    driver.settle();
    EXPECT_EQ(alone->navigationItem().rightBarButtonItem()->title(), "Done");
    ASSERT_TRUE(driver.tap("Done"));
    driver.settle();
    EXPECT_FALSE(host->presentedViewController());

    // With loadAddPostVC: "Next" opens the composer for the group.
    MNSymptomGroup group = MNSymptomGroup::initWithDictionary({{"id", 9}, {"post_settings", {{"post_types_group", 3}}}});
    auto guidelines = std::make_shared<MNCommunityGuidelinesViewController>();
    guidelines->setLoadAddPostVC(true);
    guidelines->setSymptomGroup(group);
    // The target is only handed on to the composer here, so it need not be in this navigation
    // stack. It is passed as a raw pointer, and the local host keeps it valid after the window is
    // replaced.
    guidelines->setPopTargetViewController(host.get());
    auto nav = std::make_shared<ui::NavigationController>(guidelines);
    window = show(nav);
    driver.settle();
    ASSERT_TRUE(driver.tap("Next"));
    driver.settle();
    auto* composer = dynamic_cast<MNAddPostViewController*>(nav->topViewController());
    ASSERT_TRUE(composer);
    // The group's numeric id 9 reaches the composer as the string "9".
    EXPECT_EQ(composer->groupId(), "9");
    EXPECT_EQ(composer->postTypesGroup(), group.postTypesGroup());
    EXPECT_TRUE(composer->isAddingPost());
    EXPECT_EQ(composer->popToViewController(), host.get());
    // Takes the composer off again, so that the page opened by the link below is pushed from the
    // guidelines screen.
    nav->popViewController(false);
    driver.settle();

    // A link opens the terms page in the in-app browser, whose page needs a display.
    if (!web::WebKitWebView::displayAvailable()) return;
    // Without a display the test has already returned, and counts as passed. Checks that need no
    // display therefore belong above that return.
    guidelines->shouldInteractWithURL(*guidelines->messageTextView(), "https://example.com/support/eula");
    driver.settle();
    auto* page = dynamic_cast<QVBlogViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "Terms of Service");
    EXPECT_EQ(page->URLString(), "https://example.com/support/eula");
}

} // namespace
