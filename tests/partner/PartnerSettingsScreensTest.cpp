#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/MNDataCodec.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "partner/CompanionAboutViewController.h"
#include "partner/CompanionSettingsTableViewController.h"
#include "partner/DataShareInvitedTableViewController.h"
#include "partner/DataShareSettingsTableViewController.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "views/MNLoadingView.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"
#include "tests/partner/CompanionStores.h"
#include "tests/partner/DataShareTestSupport.h"
#include "tests/support/NetworkFailureCases.h"

namespace {
using Fault = testsupport::MakerApiStandIn::Fault;

// Records how the companion settings closed its stack.
struct RecordingCompanionSettings : CompanionSettingsTableViewController {
    // Holds the animated flag of each dismissal in order, so one comparison checks both how often
    // and how the stack was closed.
    std::vector<bool> dismissals;
    void dismissViewController(bool animated, std::function<void()> completion = {}) override {
        dismissals.push_back(animated);
        // Passes the call on, so the stack really closes and the tests can check that nothing
        // stays presented.
        CompanionSettingsTableViewController::dismissViewController(animated, std::move(completion));
    }
};

// Adds the companion's account and a window with a navigation stack to the data share fixture. The
// sharer's pages are pushed on that stack; the companion settings are presented over its root.
class PartnerSettingsScreensTest : public datasharetest::DataShareTest {
protected:
    PartnerSettingsScreensTest() {
        // The account that signInAsViewer() uses. The shared types arrive as one comma-separated
        // string, which the settings header shows as "Period, Weight".
        api.addAccount({"viewer@example.com",
                        "viewer1",
                        200,
                        7,
                        {{"companion_status", 2}, {"backups_count", 0}},
                        {{"companion_info",
                          {{"email", "sharer@example.com"}, {"companion_name", "Sher"}, {"status", 2},
                           {"shared_data_types", "Period,Weight"}}}}});
        root = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Grouped);
        nav = std::make_shared<ui::NavigationController>(root);
        // Opaque, as the application's bars are.
        nav->navigationBar().setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
        // Whether a screen is still presented has to be noted inside the observer: by the time a
        // test looks, a dismissal that came too late would have finished as well.
        loggedOutObserver = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionLoggedOutNotification, [this](const auto&) {
                ++loggedOut;
                presentedAtPost = root->presentedViewController() != nullptr || nav->presentedViewController() != nullptr;
            });
    }
    ~PartnerSettingsScreensTest() override {
        ui::AlertBox::dismissAllForTests();
        // The observer's lambda holds this fixture, so it is dropped before the window closes. The
        // last turn of the loop runs what the closing queued while the members still exist.
        loggedOutObserver.reset();
        window.reset();
        runLoop();
    }

    // A status change as the account service announces it.
    static void setStatus(std::uint64_t status) {
        // The service gets the value before the notice goes out, so an observer sees the same
        // status whether it asks the service or reads the notice.
        account().setAccountStatusForTesting(status);
        foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification,
                                                             {{"accountStatus", status}});
    }
    // Needs a signed-in account with a partner record. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void setPartnerStatus(std::int64_t status) {
        auto companion = account().companionInfo();
        ASSERT_TRUE(companion);
        companion->status = status;
        account().setCompanionInfo(companion);
    }
    // Opens the settings as a user does, through the invited page, so the stack is root, invited
    // page, settings. Returns null if the tap led elsewhere. The stack owns the screen, so the
    // pointer is not to be used after a pop.
    DataShareSettingsTableViewController* openSettings() {
        nav->pushViewController(std::make_shared<DataShareInvitedTableViewController>(), false);
        driver.settle();
        EXPECT_TRUE(driver.tap("Invited: viewer@example.com"));
        return dynamic_cast<DataShareSettingsTableViewController*>(nav->topViewController());
    }
    // Asks the screen for its cells instead of collecting the visible ones, so rows scrolled out
    // of sight are included.
    static std::vector<std::string> rowTexts(ui::TableViewController& screen, int section) {
        std::vector<std::string> texts;
        auto& table = *screen.tableView();
        for (int row = 0; row < screen.numberOfRows(table, section); ++row)
            texts.push_back(screen.cellForRow(table, {section, row})->textLabel()->text());
        return texts;
    }
    // Lists the ticked rows of section 1 in row order, so the expected lists depend on that order
    // too.
    static std::vector<std::string> checkedTypes(DataShareSettingsTableViewController& screen) {
        std::vector<std::string> on;
        for (const auto& cellText : rowTexts(screen, 1)) (void)cellText;
        auto& table = *screen.tableView();
        for (int row = 0; row < screen.numberOfRows(table, 1); ++row) {
            auto cell = screen.cellForRow(table, {1, row});
            if (cell->accessoryType() == ui::TableViewCellAccessory::Checkmark) on.push_back(cell->textLabel()->text());
        }
        return on;
    }
    // Gives an empty map if the path was never requested; the caller's comparison then fails on an
    // empty string instead of reading a missing request.
    std::map<std::string, std::string> lastFields(const std::string& path) {
        const auto sent = api.server().lastRequest("/" + path);
        return sent ? testsupport::MakerApiStandIn::formFields(*sent) : std::map<std::string, std::string>{};
    }
    void snapshot(const std::string& name) {
        EXPECT_TRUE(gfx::snapshotScreen(folder_.path() / name));
        // The picture is not compared with a reference; more than 1000 bytes just shows that
        // something was drawn and written.
        EXPECT_GT(std::filesystem::file_size(folder_.path() / name), 1000u);
        // For looking at them: a copy where the person running the tests asks for one.
        if (const char* keep = std::getenv("MENOLIA_KEEP_SNAPSHOTS"))
            std::filesystem::copy_file(folder_.path() / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // ---- Companion side ----
    void signInAsViewer() {
        bool done = false;
        // Each of the four callbacks ends the wait, failures included, so a refused login fails at
        // the status check below and not by running out of time.
        account().loginWithEmail(
            "viewer@example.com", "viewer1", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(account().accountStatus(), MNAccountStatusActive);
    }
    // The returned reference stays good until the next call, which replaces the member that holds
    // the screen.
    RecordingCompanionSettings& presentCompanionSettings() {
        companion = std::make_shared<RecordingCompanionSettings>();
        root->presentViewController(std::make_shared<ui::NavigationController>(companion), false);
        driver.settle();
        return *companion;
    }
    // Gives the labels placed directly in the table header, in subview order, and an empty list
    // when there is no header.
    static std::vector<std::string> headerTexts(CompanionSettingsTableViewController& screen) {
        std::vector<std::string> texts;
        if (auto header = screen.tableView()->tableHeaderView())
            for (auto& sub : header->subviews())
                if (auto* label = dynamic_cast<ui::Label*>(sub.get())) texts.push_back(label->text());
        return texts;
    }
    std::string partnerCopyOfTheStore() { return datasharetest::partnerCopyOf(live()); }
    void makeOwnStore() { datasharetest::makeOwnStore(live()); }

    ui::Driver driver;
    std::shared_ptr<ui::TableViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingCompanionSettings> companion;
    foundation::ObserverToken loggedOutObserver;
    int loggedOut = 0;
    // Overwritten by each logged-out notice, and of meaning only after one has been posted.
    bool presentedAtPost = false;
};

// ---- Invited page and sharing settings -------------------------------------------------------

TEST_F(PartnerSettingsScreensTest, TheInvitedPageNamesThePartnerAndLeadsToTheSettings) {
    signIn();
    auto invited = std::make_shared<DataShareInvitedTableViewController>();
    nav->pushViewController(invited, false);
    driver.settle();
    snapshot("invited.png");
    auto cell = invited->cellForRow(*invited->tableView(), {0, 0});
    EXPECT_EQ(cell->textLabel()->text(), "Invited: viewer@example.com");
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessory::DisclosureIndicator);
    const auto footer = invited->footerView();
    ASSERT_EQ(footer->subviews().size(), 1u);
    auto* label = dynamic_cast<ui::Label*>(footer->subviews()[0].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), DataShareInvitedTableViewController::infoLabel());
    EXPECT_NE(label->text().find("future data.\n\nData Share also enables private messaging"), std::string::npos);
    EXPECT_EQ(label->textColor(), ui::Color::gray());
    EXPECT_EQ(label->frame().x, 20);
    // A margin of 20 on each side makes the label 40 narrower than the footer.
    EXPECT_EQ(label->frame().width, footer->frame().width - 40);

    ASSERT_TRUE(driver.tap("Invited: viewer@example.com"));
    EXPECT_NE(dynamic_cast<DataShareSettingsTableViewController*>(nav->topViewController()), nullptr);
    // The row must not stay selected under the pushed screen, or it would still be marked on the
    // way back.
    EXPECT_FALSE(invited->tableView()->indexPathForSelectedRow());
}

TEST_F(PartnerSettingsScreensTest, TheActionsFollowThePartnerRecordStatus) {
    signIn();
    // Status 2 leaves only the way out; 1 and 0 offer to send the invitation again as well. The
    // ticked types are the same in all three.
    struct Case {
        std::int64_t status;
        std::vector<std::string> rows;
    } cases[] = {{2, {"Disable Sharing"}}, {1, {"Resend Invitation", "Disable Sharing"}}, {0, {"Resend Invitation", "Disable Sharing"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        setPartnerStatus(c.status);
        auto* screen = openSettings();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(rowTexts(*screen, 0), c.rows);
        EXPECT_EQ(screen->titleForHeader(*screen->tableView(), 0),
                  std::optional<std::string>("You are sharing your data with viewer@example.com"));
        auto& table = *screen->tableView();
        for (int row = 0; row < static_cast<int>(c.rows.size()); ++row) {
            auto cell = screen->cellForRow(table, {0, row});
            EXPECT_EQ(cell->textLabel()->textColor(), c.rows[row] == "Disable Sharing" ? ui::Color::redColor()
                                                                                       : ui::Color::rgb(0, 122, 255));
            EXPECT_EQ(cell->textLabel()->textAlignment(), ui::TextAlignment::Center);
        }
        EXPECT_EQ(checkedTypes(*screen), (std::vector<std::string>{"Period", "Weight"}));
        if (c.status == 1) snapshot("settings.png");
        // Takes the old settings off the stack, so the next case opens a screen that reads the new
        // status. The screen pointer ends with it.
        nav->popToRootViewController(false);
        driver.settle();
    }
}

TEST_F(PartnerSettingsScreensTest, ResendAndDisable) {
    signIn();
    // With status 2 there would be no "Resend Invitation" row to tap.
    setPartnerStatus(1);
    ASSERT_NE(openSettings(), nullptr);
    ASSERT_TRUE(driver.tap("Resend Invitation"));
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    // The bar parts the alert's title from its message, so this alert has a title and no message.
    EXPECT_EQ(alertText(), "Invitation sent|");
    EXPECT_EQ(api.requestCount("api/v2/companion_invitations/resend.json"), 1u);
    ui::AlertBox::dismissAllForTests();

    // Failed resends: the screen keeps its state.
    api.setFault("api/v2/companion_invitations/resend.json", Fault::Http500);
    // The server answers with the same error each time; the reachability set for the case decides
    // which message the user reads.
    for (const auto& c : testsupport::networkFailureCases()) {
        testsupport::setReachability(c);
        ASSERT_TRUE(driver.tap("Resend Invitation"));
        ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
        EXPECT_EQ(alertText(), "Error|" + c.message);
        auto* screen = dynamic_cast<DataShareSettingsTableViewController*>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        // A loading view left behind would cover the rows that the next round has to tap.
        EXPECT_EQ(screen->loadingView()->superview(), nullptr);
        ui::AlertBox::dismissAllForTests();
    }
    // The loop ends with the reachability of its last case. This puts back the case whose message
    // the other tests expect for a plain server error, so that disabling can reach the server.
    testsupport::setReachability(testsupport::networkFailureCases()[1]);

    // Disabling asks nothing and ends at the settings root without the partner.
    ASSERT_TRUE(driver.tap("Disable Sharing"));
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    driver.settle();
    EXPECT_EQ(alertText(), "Sharing is disabled.|");
    // Two screens are closed at once, the settings and the invited page, since neither makes sense
    // without a partner.
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
    EXPECT_FALSE(account().companionInfo());
}

TEST_F(PartnerSettingsScreensTest, ChangingTypesBringsSaveAndCancelDropsTheChange) {
    signIn();
    auto* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->saveItem(), nullptr);
    // Periods cannot be switched off here: the tap starts no edit, and the row is still ticked
    // after the next one.
    ASSERT_TRUE(driver.tap("Period"));
    EXPECT_FALSE(screen->isEditing());
    ASSERT_TRUE(driver.tap("Weight"));
    EXPECT_TRUE(screen->isEditing());
    ASSERT_NE(screen->saveItem(), nullptr);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "Save");
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->title(), "Cancel");
    EXPECT_TRUE(screen->saveItem()->isEnabled());
    EXPECT_EQ(checkedTypes(*screen), std::vector<std::string>{"Period"});
    // Counted while the change is still unsaved, so that "Cancel" can be shown to send nothing.
    const auto updates = api.requestCount("users/me.json");
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(dynamic_cast<DataShareInvitedTableViewController*>(nav->topViewController()) != nullptr, true);
    EXPECT_EQ(api.requestCount("users/me.json"), updates);

    // The next visit shows the account's types; an outdated partner service locks them.
    nav->popToRootViewController(false);
    // Set before the screen opens. With it, a tap on a type neither moves the tick nor brings
    // "Save".
    service().setNeedsServiceUpdate(true);
    screen = openSettings();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(checkedTypes(*screen), (std::vector<std::string>{"Period", "Weight"}));
    ASSERT_TRUE(driver.tap("Weight"));
    EXPECT_EQ(checkedTypes(*screen), (std::vector<std::string>{"Period", "Weight"}));
    EXPECT_EQ(screen->saveItem(), nullptr);
    EXPECT_FALSE(screen->isEditing());
    // The service is shared, so the lock is taken off again for the tests that follow.
    service().setNeedsServiceUpdate(false);
}

TEST_F(PartnerSettingsScreensTest, SavingUpdatesTheAccountAndUploadsACopyOfTheNewTypes) {
    signIn();
    // Counted after signing in, so the one additional copy expected below is the one that "Save"
    // made.
    const auto before = storedCopies().size();
    ASSERT_NE(openSettings(), nullptr);
    ASSERT_TRUE(driver.tap("Weight"));
    snapshot("settings-editing.png");
    ASSERT_TRUE(driver.tap("Save"));
    // The screen closes by itself once the save is through, so reaching the root stands for the
    // end of both the account update and the upload.
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == root.get(); }, 30));
    EXPECT_EQ(lastFields("users/me.json")["user[shared_data_types]"], "Period");
    EXPECT_EQ(account().currentUserInfo()->sharedDataTypes, std::vector<std::string>{"Period"});
    const auto copies = storedCopies();
    ASSERT_EQ(copies.size(), before + 1);
    const auto stored = storage.object(copyPath(copies.back()));
    ASSERT_TRUE(stored);
    // Looks into the stored copy itself: the account may already list the new types while the copy
    // still holds the old data.
    EXPECT_NE(stored->body.find("<period>"), std::string::npos);
    EXPECT_EQ(stored->body.find("<weight>"), std::string::npos);
    EXPECT_EQ(alertText(), "");
}

TEST_F(PartnerSettingsScreensTest, AFailedSaveKeepsTheScreenWithSaveEnabled) {
    signIn();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string alert;
    } cases[] = {
        {"update refused", [&] { api.setFault("users/me.json", Fault::Http500); },
         "Error|" + testsupport::networkFailureCases()[1].message},
        {"upload refused", [&] { storage.failPuts(403, "AccessDenied"); }, "Error|There was a problem sharing your data. (-1)"},
        // The clock case ends as a failed upload does.
        {"clock refused", [&] { storage.setClockOffset(82801); },
         "|Your data could not be shared because your device's date is incorrect. Please go to your device's "
         "Settings/General/Date&Time to correct your date and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before arranged, on the API as well as on the storage, so that only
        // one thing goes wrong at a time.
        api.setFault("users/me.json", Fault::None);
        storage.failPuts(0, "", 0);
        storage.setClockOffset(0);
        c.arrange();
        auto* screen = openSettings();
        ASSERT_NE(screen, nullptr);
        // After "upload refused" the account has already taken the new types, so in the case after
        // it this tap switches Weight on, not off. Either way there is a change to save.
        ASSERT_TRUE(driver.tap("Weight"));
        ASSERT_TRUE(driver.tap("Save"));
        // An alert alone is not enough: the upload must have ended too, or the checks on the
        // button and the loading view could come too early.
        ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr && !uploader().isUploading(); }, 30));
        settle(0.2);
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(nav->topViewController(), screen);
        // The user must be able to try again without making another change first.
        EXPECT_TRUE(screen->saveItem()->isEnabled());
        EXPECT_EQ(screen->loadingView()->superview(), nullptr);
        ui::AlertBox::dismissAllForTests();
        nav->popToRootViewController(false);
        driver.settle();
    }
}

// However the upload after "Save" ends, the partner's copy keeps the switched-off type until a
// copy made after the change is uploaded: the change stays pending, on disk, and the next
// trigger uploads a copy without it.
TEST_F(PartnerSettingsScreensTest, ASwitchedOffTypeStaysPendingUntilACopyWithoutItIsUploaded) {
    auto& app = ui::Application::shared();
    // Reads the defaults file and not the values in memory, because the pending change has to
    // survive a restart. A missing key gives 0, while a missing or broken file gives -1, so the
    // later check for 0 cannot pass on an unreadable file.
    const auto pendingOnDisk = [] {
        const auto text = foundation::readFile(foundation::UserDefaults::standard().file());
        const auto stored = nlohmann::json::parse(text.value_or(""), nullptr, false);
        return stored.is_object() ? stored.value(uploadDataRequestCountKey, 0L) : -1L;
    };
    // Declared ahead of the cases because their lambdas hold it by reference; the loop sets it
    // before interrupt() runs.
    DataShareSettingsTableViewController* screen = nullptr;
    struct Case {
        const char* what;
        std::function<void()> arrange;   // before "Save"
        std::function<void()> interrupt; // while the upload runs
        bool uploadsAtOnce;              // the interruption itself starts the next upload
    } cases[] = {
        {"the upload is refused", [&] { storage.failPuts(403, "AccessDenied"); },
         [&] {
             // A failed ASSERT in here leaves only the lambda, and the loop body goes on after it.
             ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr && !uploader().isUploading(); }, 30));
             ui::AlertBox::dismissAllForTests();
         },
         false},
        {"the screen is left", [&] { storage.holdPuts(true); },
         [&] {
             // The upload has reached the storage and is held there, so the screen is left in the
             // middle of it.
             ASSERT_TRUE(waitFor([&] { return storage.putCount() > 0; }, 30));
             nav->popToRootViewController(false);
             driver.settle();
             // Leaving the screen ends its upload; nothing carries on unseen.
             EXPECT_FALSE(uploader().isUploading());
         },
         false},
        // As the application does: the service stops first, then the screen hears of it.
        {"the application goes to the background", [&] { storage.holdPuts(true); },
         [&] {
             ASSERT_TRUE(waitFor([&] { return storage.putCount() > 0; }, 30));
             service().stop();
             app.enterBackground();
             // The upload seen here is the next one, started by the service as it stopped. The
             // screen has already given up its own, which is why its loading view is gone and
             // "Save" is enabled.
             EXPECT_TRUE(uploader().isUploading());
             EXPECT_EQ(screen->loadingView()->superview(), nullptr);
             EXPECT_TRUE(screen->saveItem()->isEnabled());
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sharer shares periods and weights again.
        api.addAccount(datasharetest::sharerAccount());
        signIn();
        // A count left over from an earlier case would make the check for a pending change pass
        // without one.
        ASSERT_EQ(service().uploadDataRequestCount(), 0);
        const auto before = storedCopies().size();
        c.arrange();
        screen = openSettings();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(driver.tap("Weight"));
        ASSERT_TRUE(driver.tap("Save"));
        c.interrupt();
        // The account update went through although no copy did. This is the state in question: the
        // sharer sees the type as off while the partner's copy still contains it.
        EXPECT_EQ(account().currentUserInfo()->sharedDataTypes, std::vector<std::string>{"Period"});
        EXPECT_GE(pendingOnDisk(), 1);
        EXPECT_EQ(storedCopies().size(), before);

        // The next trigger: going to the background uploads what is pending.
        storage.holdPuts(false);
        // In the background case the next upload is already running and was only held; releasing
        // the puts lets it finish. The others need a stop to set one off.
        if (!c.uploadsAtOnce) service().stop();
        ASSERT_TRUE(waitFor([&] { return storedCopies().size() > before && !uploader().isUploading(); }, 30));
        settle(0.05);
        // The count returns to 0 once a copy made after the change is stored, and that must have
        // reached the disk too.
        EXPECT_EQ(pendingOnDisk(), 0);
        const auto stored = storage.object(copyPath(storedCopies().back()));
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->body.find("<period>"), std::string::npos);
        EXPECT_EQ(stored->body.find("<weight>"), std::string::npos);
        ui::AlertBox::dismissAllForTests();
        // Brings the application back for the next case, whichever way this one went.
        app.enterForeground();
        nav->popToRootViewController(false);
        driver.settle();
    }
}

TEST_F(PartnerSettingsScreensTest, TheSettingsFollowTheAccountStatus) {
    signIn();
    auto* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    setStatus(MNAccountStatusLoggingIn);
    EXPECT_EQ(screen->loggingInView().superview(), screen->view().get());
    // The overlay starts below the bar, so the way back stays in reach while the login runs.
    EXPECT_EQ(screen->loggingInView().frame().y, screen->topLayoutGuideLength());
    setStatus(MNAccountStatusOfflineAtStart);
    EXPECT_EQ(screen->nointernetView().superview(), screen->view().get());
    setStatus(MNAccountStatusActive);
    // An active account takes away both overlays, whichever was shown last.
    EXPECT_EQ(screen->loggingInView().superview(), nullptr);
    EXPECT_EQ(screen->nointernetView().superview(), nullptr);
    setStatus(MNAccountStatusWaitingForActivation);
    driver.settle();
    // An account that waits for activation has no sharing to set up, so the settings leave the top
    // of the stack by themselves.
    EXPECT_NE(nav->topViewController(), screen);
}

// ---- Companion settings ----------------------------------------------------------------------

TEST_F(PartnerSettingsScreensTest, CompanionRowsAndHeadersFollowTheAccountStatus) {
    signInAsViewer();
    auto& screen = presentCompanionSettings();
    EXPECT_EQ(screen.title(), "Settings");
    EXPECT_EQ(rowTexts(screen, 0), (std::vector<std::string>{"Log Out", "Delete Account"}));
    EXPECT_EQ(headerTexts(screen), std::vector<std::string>{"Your account: viewer@example.com\n\n"
                                                            "sharer@example.com is sharing the following data with "
                                                            "you: Period, Weight"});
    snapshot("companion-full.png");

    const std::string account_ = "Your account: viewer@example.com";
    // In each of these states "Delete Account" disappears and the header loses the sentence on
    // shared data. An invalid account adds a line above the account, and a failed login raises an
    // alert.
    struct Case {
        std::uint64_t status;
        std::vector<std::string> rows;
        std::vector<std::string> header;
        std::string alert;
    } cases[] = {
        {MNAccountStatusInvalidAccount, {"Log Out"}, {"Invalid email or password", account_}, ""},
        {MNAccountStatusLoggedOut, {"Log Out"}, {account_}, ""},
        {MNAccountStatusWaitingForActivation, {"Log Out"}, {account_}, ""},
        {MNAccountStatusLoginFailed, {"Log Out"}, {account_}, "Error|" + testsupport::networkFailureCases()[1].message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        setStatus(c.status);
        EXPECT_EQ(rowTexts(screen, 0), c.rows);
        EXPECT_EQ(headerTexts(screen), c.header);
        EXPECT_EQ(alertText(), c.alert);
        if (c.status == MNAccountStatusInvalidAccount) {
            auto red = screen.tableView()->tableHeaderView()->subviews()[0];
            EXPECT_EQ(dynamic_cast<ui::Label&>(*red).textColor(), ui::Color::redColor());
            EXPECT_EQ(red->frame().height, 22);
            // The account label starts where the red line ends; the two must not overlap.
            EXPECT_EQ(screen.tableView()->tableHeaderView()->subviews()[1]->frame().y, red->frame().maxY());
            snapshot("companion-invalid.png");
        }
        // An alert left standing would be read as the next case's own.
        ui::AlertBox::dismissAllForTests();
    }

    // Overlays leave the header as it was.
    setStatus(MNAccountStatusLoggingIn);
    EXPECT_EQ(screen.loggingInView().superview(), screen.view().get());
    setStatus(MNAccountStatusOfflineAtStart);
    EXPECT_EQ(screen.nointernetView().superview(), screen.view().get());
    // A status without an overlay of its own still has to remove the ones shown before.
    setStatus(MNAccountStatusInvalidAccount);
    EXPECT_EQ(screen.loggingInView().superview(), nullptr);
    EXPECT_EQ(screen.nointernetView().superview(), nullptr);

    // An empty user e-mail falls back to the stored login.
    auto user = account().currentUserInfo();
    user->email = "";
    account().setCurrentUserInfo(user);
    foundation::UserDefaults::standard().setObject(onlineBackupEmailKey, "stored@example.com");
    // The label text is worked out on each call, so it follows the change at once. The header on
    // screen is checked after the next status notice.
    EXPECT_EQ(screen.accountInfoLabel(), "Your account: stored@example.com");
    setStatus(MNAccountStatusLoggedOut);
    snapshot("companion-pending.png");
    EXPECT_EQ(headerTexts(screen), std::vector<std::string>{"Your account: stored@example.com"});
}

TEST_F(PartnerSettingsScreensTest, AnInvitedCompanionRunsThePartnerFlowOnEveryStatusNotice) {
    signInAsViewer();
    auto user = account().currentUserInfo();
    // Changed before the screen is presented, since the flow is expected to exist as soon as it
    // has opened.
    user->companionStatus = 1;
    account().setCurrentUserInfo(user);
    auto& screen = presentCompanionSettings();
    ASSERT_NE(screen.partnerLoginFlow(), nullptr);
    EXPECT_EQ(screen.partnerLoginFlow()->navigationController(), screen.navigationController());
    EXPECT_EQ(headerTexts(screen), std::vector<std::string>{"Your account: viewer@example.com"});
    auto* flow = screen.partnerLoginFlow();
    setStatus(MNAccountStatusActive);
    // The same object as before: a status notice runs the existing flow again and must not replace
    // it halfway through.
    EXPECT_EQ(screen.partnerLoginFlow(), flow);
    ui::AlertBox::dismissAllForTests();
}

TEST_F(PartnerSettingsScreensTest, TheConfirmationSaysWhetherOwnDataComesBack) {
    signInAsViewer();
    auto& screen = presentCompanionSettings();
    // Own data comes back only if three things hold: the account is active, it has a backup, and a
    // partner's copy was restored here. The first case has all three and each of the others lacks
    // one.
    struct Case {
        const char* what;
        std::uint64_t status;
        int backups;
        bool restored;
        bool restoredText;
    } cases[] = {
        {"active, backup, restored", MNAccountStatusActive, 1, true, true},
        {"never restored", MNAccountStatusActive, 1, false, false},
        {"no backup", MNAccountStatusActive, 0, true, false},
        {"not active", MNAccountStatusInvalidAccount, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setStatus(MNAccountStatusActive);
        auto user = account().currentUserInfo();
        user->backupsCount = c.backups;
        account().setCurrentUserInfo(user);
        service().setLastSharedDataRestoredName(c.restored ? std::optional<std::string>("copy") : std::nullopt);
        // Comes last, after the backup count and the restored name are set under an active status.
        setStatus(c.status);
        const bool active = c.status == MNAccountStatusActive;
        // An account that is not active has only the "Log Out" row, so the loop stops after row 0.
        for (int row = 0; row < (active ? 2 : 1); ++row) {
            ASSERT_TRUE(driver.tapRow(0, row));
            auto* alert = ui::AlertBox::current();
            ASSERT_NE(alert, nullptr);
            const std::string verb = row == 0 ? "Logging out of" : "Deleting";
            EXPECT_EQ(alert->title(), "");
            EXPECT_EQ(alert->message(),
                      c.restoredText ? verb + " your companion account will stop access to all of your partner's data. "
                                              "Your app data will be restored to how it was before you signed into your "
                                              "companion account."
                                     : verb + " your companion account will stop access to all of your partner's data "
                                              "and your app will appear empty.");
            EXPECT_EQ(alert->buttonTitle(0), "Cancel");
            EXPECT_EQ(alert->buttonTitle(1), row == 0 ? "Log Out" : "Delete Account");
            ASSERT_TRUE(driver.pressAlertButton("Cancel"));
            EXPECT_FALSE(screen.tableView()->indexPathForSelectedRow());
        }
    }
    // Each confirmation above was cancelled, so no request to log out may have been sent.
    EXPECT_EQ(api.requestCount("logout.json"), 0u);
}

TEST_F(PartnerSettingsScreensTest, LeavingCompanionMode) {
    // With own data left, the settings close with animation and no logged-out notice is posted.
    // With an empty store they close without animation and the notice goes out once, whether the
    // user logs out or deletes the account.
    struct Case {
        const char* what;
        bool ownData;
        bool deleting;
        std::vector<bool> dismissals;
        int loggedOut;
        bool restoredWithBackup = false;
    } cases[] = {
        {"log out after a restore, the own backup comes back", true, false, {true}, 0, true},
        {"log out, own data stays", true, false, {true}, 0},
        {"log out, empty store", false, false, {false}, 1},
        {"delete, empty store", false, true, {false}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleting)
            api.addAccount({"viewer@example.com", "viewer1", 200, 7, {{"companion_status", 2}, {"backups_count", 0}},
                            {{"companion_info", {{"email", "sharer@example.com"}, {"status", 2}}}}});
        if (c.ownData) makeOwnStore();
        else {
            // Periods and notes are both emptied, because either of them counts as data in the
            // check at the end.
            ASSERT_TRUE(live().executeUpdate("DELETE FROM periods"));
            ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2"));
        }
        // Done before signing in, so the copy restored in the first case has no effect on the
        // later ones.
        service().clearCompanionMetaData();
        signInAsViewer();
        if (c.restoredWithBackup) {
            // The partner's copy replaces the own data, which is backed up first.
            api.setLatestCompanionData("9D3F2A61-7C4B-4E15-B8A0-2F6E1D9C4B37", partnerCopyOfTheStore());
            int restored = 0;
            auto token = foundation::NotificationCenter::defaultCenter().addObserver(
                MNCompanionRestoredDataNotification, [&](const auto&) { ++restored; });
            service().backupCompanionDataIfNeededAndDownloadSharedData();
            ASSERT_TRUE(waitFor([&] { return restored > 0; }, 30));
            // The own note must be gone at this point; only then does finding it again after the
            // logout prove that it came from the backup.
            ASSERT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE remark = 'own'"), "0");
        }
        ui::AlertBox::dismissAllForTests();
        // Set to zero after signing in and restoring, so only notices from leaving are counted.
        loggedOut = 0;
        auto& screen = presentCompanionSettings();
        ASSERT_TRUE(driver.tap(c.deleting ? "Delete Account" : "Log Out"));
        ASSERT_TRUE(driver.pressAlertButton(c.deleting ? "Delete Account" : "Log Out"));
        ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
        // The account is logged out before the screens have finished closing; this leaves time for
        // the dismissal and the notice.
        settle(0.5);
        driver.settle();
        EXPECT_EQ(screen.dismissals, c.dismissals);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(loggedOut, c.loggedOut);
        // The notice has to come after the dismissal, so that whoever reacts to it finds nothing
        // presented above the root.
        EXPECT_FALSE(presentedAtPost);
        EXPECT_EQ(Period::hasData() || MNNote2::hasData(), c.ownData);
        if (c.ownData) {
            EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE remark = 'own'"), "1");
        }
        EXPECT_EQ(api.requestCount(c.deleting ? "users/remove.json" : "logout.json") > 0, true);
        EXPECT_EQ(alertText(), "");
    }
}

TEST_F(PartnerSettingsScreensTest, AFailedWayOutKeepsTheRows) {
    signInAsViewer();
    auto& screen = presentCompanionSettings();
    api.setFault("logout.json", Fault::Http500);
    ASSERT_TRUE(driver.tap("Log Out"));
    ASSERT_TRUE(driver.pressAlertButton("Log Out"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    settle(0.3);
    EXPECT_EQ(alertText(), "Error|" + testsupport::networkFailureCases()[1].message);
    // The user is still signed in, so the settings must stay open with their rows.
    EXPECT_TRUE(screen.dismissals.empty());
    EXPECT_EQ(screen.loadingView()->superview(), nullptr);
    EXPECT_EQ(loggedOut, 0);
    ui::AlertBox::dismissAllForTests();

    // A refused own backup: the restore alert, and the account is not touched.
    api.setFault("logout.json", Fault::None);
    signInAsViewer();
    auto user = account().currentUserInfo();
    // A backup together with a restored name makes the logout bring back the own data first. The
    // reply set below then refuses that backup, so the logout fails before the account is reached.
    user->backupsCount = 1;
    account().setCurrentUserInfo(user);
    service().setLastSharedDataRestoredName(std::string("copy"));
    api.setReply("backups/latest.json", nlohmann::json{{"response", {{"status", 500}}}});
    ASSERT_TRUE(driver.tap("Log Out"));
    ASSERT_TRUE(driver.pressAlertButton("Log Out"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    // rfind with position 0 tests whether the text starts with this title; the message after the
    // bar is left open.
    EXPECT_EQ(alertText().rfind("Restore Error|", 0), 0u) << alertText();
    // Logging out in spite of the failed restore would leave the user without the own data and
    // without the partner's.
    EXPECT_EQ(account().accountStatus(), MNAccountStatusActive);
    EXPECT_TRUE(screen.dismissals.empty());
    EXPECT_EQ(rowTexts(screen, 0), (std::vector<std::string>{"Log Out", "Delete Account"}));
    // Takes the canned reply away again.
    api.setReply("backups/latest.json", std::nullopt);
}

// ---- About page ------------------------------------------------------------------------------

TEST_F(PartnerSettingsScreensTest, TheAboutPageClosesThePresentationAboveIt) {
    // The about page sits in a stack that is one tab of a presented container.
    auto about = std::make_shared<CompanionAboutViewController>();
    auto stack = std::make_shared<ui::NavigationController>(about);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({stack});
    // The root presents the tab container, so the about page is two levels below what has to be
    // closed.
    root->presentViewController(tabs, false);
    driver.settle();
    EXPECT_EQ(about->title(), "Menolia");
    EXPECT_EQ(about->aboutTextView()->font().pointSize(), 16);
    EXPECT_EQ(about->aboutTextView()->text(), CompanionAboutViewController::aboutText());
    snapshot("about.png");
    ASSERT_TRUE(driver.tap("Done"));
    driver.settle();
    // "Done" must close the whole container and not just act on the inner stack. Root and
    // navigation controller are both asked, since either could be the one presenting.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

} // namespace
