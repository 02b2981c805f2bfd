#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNLoginViewController.h"
#include "partner/DataShareInviteDataTableViewController.h"
#include "partner/DataShareInviteEmailTableViewController.h"
#include "partner/DataShareInviteNamesTableViewController.h"
#include "partner/DataShareInviteTableViewController.h"
#include "partner/DataShareInvitedTableViewController.h"
#include "partner/DataShareTypesTableViewHelper.h"
#include "online/MNCompanionNotifications.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "views/MNTextViewController.h"
#include "views/MNLoadingView.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {
using Fault = testsupport::MakerApiStandIn::Fault;

const char* const kInvitePath = "api/v2/companion_invitations.json";

// Stands where the settings screen does: the root of the stack, the entry screen's delegate,
// and the one that pushes the invited page when an invitation went out.
struct SettingsRoot : ui::TableViewController, DataShareInviteTableViewControllerDelegate {
    int loginsRequired = 0;
    foundation::ObserverToken observer;
    SettingsRoot() {
        // The block holds a weak handle, so a notice that arrives after the root is gone does
        // nothing. The root must be inside a navigation stack by the time the first notice comes,
        // since the push goes through its navigation controller.
        ui::Weak<SettingsRoot> self(this);
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionInvitationSentNotification, [self](const auto&) {
                if (auto* s = self.get())
                    s->navigationController()->pushViewController(
                        std::make_shared<DataShareInvitedTableViewController>(), false);
            });
    }
    void dataShareInviteTableViewControllerDidRequireLogin(DataShareInviteTableViewController&) override {
        ++loginsRequired;
    }
};

class DataShareInviteScreensTest : public datasharetest::DataShareTest {
protected:
    DataShareInviteScreensTest() {
        settings = std::make_shared<SettingsRoot>();
        nav = std::make_shared<ui::NavigationController>(settings);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
        // Both clients are shared between tests; without the reset their call lists could include
        // events from an earlier test.
        analytics::AnalyticsClient::first().reset();
        analytics::AnalyticsClient::second().reset();
        sentNotices = 0;
        // The settings root listens to the same notice, so a count of 1 and the pushed invited
        // page stem from one event. Tests that look at the stack settle first.
        sentObserver = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionInvitationSentNotification, [this](const auto&) { ++sentNotices; });
    }
    ~DataShareInviteScreensTest() override {
        ui::AlertBox::dismissAllForTests();
        // The observer's block holds a bare this, so it is dropped before the final pass of the
        // run loop can deliver a late notice.
        sentObserver.reset();
        window.reset();
        runLoop();
    }

    DataShareInviteTableViewController& openEntry() {
        auto entry = std::make_shared<DataShareInviteTableViewController>();
        // Handed over as a plain pointer. The settings member is declared before nav and is
        // therefore destroyed after it, so the delegate outlasts the stack.
        entry->setDelegate(settings.get());
        nav->pushViewController(entry, false);
        driver.settle();
        return *entry;
    }
    // From the entry screen to the data screen with these answers.
    DataShareInviteDataTableViewController* openDataScreen(const std::string& email, const std::string& yourName = "",
                                                           const std::string& partnerName = "") {
        // Call signIn() first: without an active account the invite row raises an alert and the
        // e-mail screen does not open.
        openEntry();
        EXPECT_TRUE(driver.tap("Invite Your Partner"));
        EXPECT_TRUE(driver.tapRow(0, 0));
        EXPECT_TRUE(driver.type(email));
        // Next on the e-mail screen becomes enabled 0.4 after typing, so an immediate tap would
        // find it disabled.
        advance(0.4);
        EXPECT_TRUE(driver.tap("Next"));
        // An empty name leaves its field untouched, which is how a test sends an invitation
        // without names.
        if (!yourName.empty()) {
            EXPECT_TRUE(driver.tapRow(0, 0));
            EXPECT_TRUE(driver.type(yourName));
        }
        if (!partnerName.empty()) {
            EXPECT_TRUE(driver.tapRow(0, 1));
            EXPECT_TRUE(driver.type(partnerName));
        }
        EXPECT_TRUE(driver.tap("Next"));
        // Null when the walk ended on another screen. The expectations above do not stop the
        // helper, so a caller that uses the screen has to assert on the result.
        return dynamic_cast<DataShareInviteDataTableViewController*>(nav->topViewController());
    }
    std::map<std::string, std::string> sentFields() {
        // Reads the latest request to the invitation path and decodes its form; with no request
        // yet the map is empty.
        const auto sent = api.server().lastRequest(std::string("/") + kInvitePath);
        return sent ? testsupport::MakerApiStandIn::formFields(*sent) : std::map<std::string, std::string>{};
    }
    // Title and message joined by a bar, or an empty string when no alert is up. An alert without
    // a title still starts with the bar, so it cannot be mistaken for no alert.
    static std::string alertText() {
        auto* alert = ui::AlertBox::current();
        return alert ? alert->title() + "|" + alert->message() : "";
    }
    static long countOf(const std::vector<std::string>& calls, const std::string& needle) {
        long n = 0;
        // Counts the calls that contain the text; one that contains it twice still adds 1.
        for (const auto& c : calls) n += c.find(needle) != std::string::npos;
        return n;
    }
    void snapshot(const std::string& name) {
        EXPECT_TRUE(gfx::snapshotScreen(folder_.path() / name));
        // A rough lower bound that catches an empty image file.
        EXPECT_GT(std::filesystem::file_size(folder_.path() / name), 1000u);
    }

    ui::Driver driver;
    std::shared_ptr<SettingsRoot> settings;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    foundation::ObserverToken sentObserver;
    int sentNotices = 0;
};

// ---- Entry screen -------------------------------------------------------------------------

TEST_F(DataShareInviteScreensTest, TheEntryFooterCarriesTheBoldHeadingAndThePartnerLoginLink) {
    auto& entry = openEntry();
    snapshot("entry.png");
    auto cell = entry.cellForRow(*entry.tableView(), {0, 0});
    EXPECT_EQ(cell->textLabel()->text(), "Invite Your Partner");
    EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::rgb(0, 122, 255));
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessory::DisclosureIndicator);

    // Found by its type among the footer's subviews. It stays null if there is none, which the
    // assertion stops before the label is used.
    ui::LinkLabel* label = nullptr;
    for (auto& sub : entry.footerView()->subviews())
        if (auto* l = dynamic_cast<ui::LinkLabel*>(sub.get())) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame().x, 20);
    // The margin of 20 applies on both sides: a footer 320 wide would hold a label 280 wide.
    EXPECT_EQ(label->frame().width, entry.footerView()->frame().width - 40);
    const std::string& text = label->text();
    EXPECT_EQ(text, DataShareInviteTableViewController::infoText());
    const auto heading = text.find("For Men and Partners:");
    ASSERT_NE(heading, std::string::npos);
    ASSERT_TRUE(label->attributedText());
    // Attributes are read by character offset: at the start of the heading for the bold font, and
    // at 0 for the ordinary text.
    EXPECT_TRUE(label->attributedText()->attributesAt(heading).font->isBold());
    EXPECT_FALSE(label->attributedText()->attributesAt(0).font->isBold());
    EXPECT_EQ(label->attributedText()->attributesAt(0).color, ui::Color::gray());
    const auto links = label->allLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, "partnerlogin://");
    // The link's range is applied to the text itself, so a change of wording that shifts the
    // offsets without moving the link fails here.
    EXPECT_EQ(text.substr(links[0].range.location, links[0].range.length), "log in here");

    ASSERT_TRUE(driver.tap("log in here"));
    auto* form = dynamic_cast<MNLoginViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->partnerLogin());
    EXPECT_EQ(form->delegate(), &entry);
}

TEST_F(DataShareInviteScreensTest, InvitingNeedsAnActiveAccount) {
    // An account that still waits for activation is treated just like one that is logged out.
    for (std::uint64_t status : {MNAccountStatusLoggedOut, MNAccountStatusWaitingForActivation}) {
        account().setAccountStatusForTesting(status);
        openEntry();
        ASSERT_TRUE(driver.tap("Invite Your Partner"));
        auto* alert = ui::AlertBox::current();
        ASSERT_NE(alert, nullptr) << status;
        EXPECT_EQ(alertText(), "|To turn on Data Share, you must be signed in with a Menolia account.") << status;
        EXPECT_EQ(alert->buttonTitle(0), "Cancel");
        EXPECT_EQ(alert->buttonTitle(1), "Sign in");
        // The counter runs on through both rounds, so it is compared with its value at this point:
        // in the second round it starts at 1, stays there on Cancel and reaches 2 on Sign in.
        const int before = settings->loginsRequired;
        ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        EXPECT_EQ(settings->loginsRequired, before);
        // Cancel has closed the alert, so it has to be raised again for the other button.
        ASSERT_TRUE(driver.tap("Invite Your Partner"));
        ASSERT_TRUE(driver.pressAlertButton("Sign in"));
        EXPECT_EQ(settings->loginsRequired, before + 1) << status;
        // The entry screen does not open a login form here; it tells its delegate and stays on
        // top.
        EXPECT_NE(dynamic_cast<DataShareInviteTableViewController*>(nav->topViewController()), nullptr) << status;
        nav->popToRootViewController(false);
        driver.settle();
    }
}

// ---- E-mail and names -----------------------------------------------------------------------

TEST_F(DataShareInviteScreensTest, NextOnTheEmailScreenWaitsFourTenthsAndTheAddressGoesAsTyped) {
    signIn();
    openEntry();
    ASSERT_TRUE(driver.tap("Invite Your Partner"));
    auto* email = dynamic_cast<DataShareInviteEmailTableViewController*>(nav->topViewController());
    ASSERT_NE(email, nullptr);
    EXPECT_FALSE(email->nextItem()->isEnabled());
    // A settling driver would run past the delay after each action, and the moment at which Next
    // changes could not be observed.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tapRow(0, 0));
    advance(0.3);
    ASSERT_TRUE(driver.type("p"));
    // 0.35 after the keystroke Next is still off, and 0.06 later, at 0.41, it is on, which places
    // the change around 0.4.
    advance(0.35);
    EXPECT_FALSE(email->nextItem()->isEnabled());
    advance(0.06);
    EXPECT_TRUE(email->nextItem()->isEnabled());
    // The backspace empties the field again, and Next must go off with it.
    ASSERT_TRUE(driver.type("\b"));
    advance(0.41);
    EXPECT_FALSE(email->nextItem()->isEnabled());
    driver.setSettles(true);

    // An address without an at sign goes out; the service refuses it.
    ASSERT_TRUE(driver.type("partner"));
    advance(0.4);
    ASSERT_TRUE(driver.tap("Next"));
    // This second Next belongs to the names screen, where both fields stay empty.
    ASSERT_TRUE(driver.tap("Next"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    EXPECT_EQ(sentFields()["companion_invitation[partner_email]"], "partner");
    EXPECT_EQ(alertText(), "Error|Invalid Email");
}

TEST_F(DataShareInviteScreensTest, EmptyNamesGoOutEmptyAndThePreviewFillsTheTemplate) {
    signIn();
    openDataScreen("partner@example.com");
    // openDataScreen() has already gone past the names screen, so one step back reaches it.
    ASSERT_TRUE(driver.back());
    auto* names = dynamic_cast<DataShareInviteNamesTableViewController*>(nav->topViewController());
    ASSERT_NE(names, nullptr);
    ASSERT_TRUE(driver.tap("View email text"));
    auto* preview = dynamic_cast<MNTextViewController*>(nav->topViewController());
    ASSERT_NE(preview, nullptr);
    // The expected text is built from the template in the resources, so rewording the template
    // does not break the test as long as the placeholders remain.
    auto expected = *foundation::readFile(foundation::Folders::resources() / "partner_email_invite_template.txt");
    for (const auto& [placeholder, value] :
         std::vector<std::pair<std::string, std::string>>{{"<% partner_name %>", ""},
                                                          {"<% your_name %>", ""},
                                                          {"<% email %>", "sharer@example.com"},
                                                          {"<% partner_email %>", "partner@example.com"}}) {
        // A placeholder missing from the template would make its replacement below a silent no-op
        // and leave that value untested.
        ASSERT_NE(expected.find(placeholder), std::string::npos) << placeholder;
        // Replaces each occurrence, searching from the start every time. The loop ends because
        // none of the values contains its own placeholder.
        for (auto at = expected.find(placeholder); at != std::string::npos; at = expected.find(placeholder))
            expected.replace(at, placeholder.size(), value);
    }
    EXPECT_EQ(preview->content(), expected);
    // Looking at the preview must not send anything.
    EXPECT_EQ(api.requestCount(kInvitePath), 0u);

    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.tap("Next"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(waitFor([&] { return api.requestCount(kInvitePath) == 1; }));
    auto fields = sentFields();
    // Looking up a missing key in the map yields an empty string, so presence is checked before
    // the values are compared with empty.
    ASSERT_TRUE(fields.count("companion_invitation[partner_name]"));
    ASSERT_TRUE(fields.count("companion_invitation[user_name]"));
    EXPECT_EQ(fields["companion_invitation[partner_name]"], "");
    EXPECT_EQ(fields["companion_invitation[user_name]"], "");
}

// ---- Data types -----------------------------------------------------------------------------

TEST_F(DataShareInviteScreensTest, TheChooserBuildsTheSharedTypesTextAndKeepsPeriodOn) {
    struct Case {
        const char* what;
        std::vector<int> taps;
        std::string sent;
    };
    // The taps work on the default of seven types, with Text Notes in row 7 off. Rows 1, 3, 5 and
    // 6 switch off Advanced Fertility, Symptoms/Moods, Pills and Lifestyle, which leaves
    // "Period,Intimacy,Weight".
    const Case cases[] = {
        {"default", {}, "Period,Advanced Fertility,Intimacy,Symptoms/Moods,Weight,Pills,Lifestyle"},
        {"Period cannot be switched off", {0}, "Period,Advanced Fertility,Intimacy,Symptoms/Moods,Weight,Pills,Lifestyle"},
        {"Period, Intimacy and Weight", {1, 3, 5, 6}, "Period,Intimacy,Weight"},
        {"all eight", {7}, "Period,Advanced Fertility,Intimacy,Symptoms/Moods,Weight,Pills,Lifestyle,Text Notes"},
    };
    for (const auto& c : cases) {
        // A new screen for each case, so the taps start from the default and not from the choice
        // of the case before.
        DataShareInviteDataTableViewController screen;
        auto& helper = screen.dataShareTypesTableViewHelper();
        ui::TableView table({0, 0, 320, 480}, ui::TableViewStyle::Grouped);
        for (int row : c.taps) {
            // Keeps the order a table uses: the row is first asked whether it may be selected, and
            // a refusal means that the selection is not reported.
            if (helper.willSelectRow(table, {0, row})) helper.didSelectRow(table, {0, row});
        }
        EXPECT_EQ(helper.enabledSharedDataTypesString(), c.sent) << c.what;
        EXPECT_TRUE(helper.hasEnabledAtLeastOneSharedDataType()) << c.what;
    }

    // Through the screen: seven checkmarks at first, and what the taps leave is what is sent.
    signIn();
    auto* data = openDataScreen("partner@example.com");
    ASSERT_NE(data, nullptr);
    snapshot("data.png");
    // The cells are requested from the data source rather than looked up on screen, so rows that
    // are scrolled out of view are counted as well.
    int checks = 0;
    for (int row = 0; row < 8; ++row)
        checks += data->tableView()->dataSource()->cellForRow(*data->tableView(), {0, row})->accessoryType() ==
                  ui::TableViewCellAccessory::Checkmark;
    EXPECT_EQ(checks, 7);
    // Row 0 is among the taps: the tap lands, but Period is still in the text that goes out.
    for (int row : {0, 1, 3, 5, 6}) ASSERT_TRUE(driver.tapRow(0, row));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(waitFor([&] { return api.requestCount(kInvitePath) == 1; }));
    EXPECT_EQ(sentFields()["companion_invitation[shared_data_types]"], "Period,Intimacy,Weight");
}

// ---- Sending ------------------------------------------------------------------------------

TEST_F(DataShareInviteScreensTest, APartnerWithOwnDataIsNamedAndTheScreenStays) {
    signIn();
    // The service answers with the error that the screen turns into a message naming the invited
    // address.
    api.setPartnerError(kInvitePath, -1002);
    auto* data = openDataScreen("taken@example.com");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    driver.settle();
    EXPECT_EQ(alertText(), "Error|taken@example.com already has a Menolia account with their own data in it. They "
                           "are therefore unable to view your shared data.");
    EXPECT_EQ(nav->topViewController(), data);
    // After the refusal the screen has to be usable again, with Done enabled and the loading view
    // taken out of its parent, so another attempt is possible.
    EXPECT_TRUE(data->doneItem()->isEnabled());
    EXPECT_EQ(data->loadingView()->superview(), nullptr);
    EXPECT_EQ(sentNotices, 0);
}

TEST_F(DataShareInviteScreensTest, GoingBackWhileTheInvitationIsHeldEndsItSilently) {
    signIn();
    // A held request reaches the server but gets no answer until release() is called.
    api.setFault(kInvitePath, Fault::Held);
    ASSERT_NE(openDataScreen("partner@example.com"), nullptr);
    // The driver would wait for the held request.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Done"));
    // Going back before the request has arrived would not test leaving during a request.
    ASSERT_TRUE(waitFor([&] { return api.requestCount(kInvitePath) == 1; }));
    ASSERT_TRUE(driver.back());
    advance(0.5);
    EXPECT_EQ(nav->topViewController()->className(), "DataShareInviteNamesTableViewController");
    driver.setSettles(true);
    // The answer comes after its screen has been left. It must raise no alert, send no notice,
    // upload nothing and report nothing to analytics.
    api.server().release();
    settle(0.5);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(sentNotices, 0);
    EXPECT_TRUE(storedCopies().empty());
    EXPECT_EQ(countOf(analytics::AnalyticsClient::second().calls(), "add_datashare"), 0);
}

TEST_F(DataShareInviteScreensTest, ASentInvitationUploadsOnceAndReturnsToSettings) {
    signIn();
    // Measured after signing in, so the check below counts the upload of this invitation alone.
    const auto before = storedCopies().size();
    ASSERT_NE(openDataScreen("partner@example.com", "Ann", "Bob"), nullptr);
    ASSERT_TRUE(driver.tap("Done"));
    // The longer limit leaves room for the invitation and the upload that goes with it.
    ASSERT_TRUE(waitFor([&] { return sentNotices == 1; }, 30));
    driver.settle();
    auto fields = sentFields();
    EXPECT_EQ(fields["companion_invitation[user_name]"], "Ann");
    EXPECT_EQ(fields["companion_invitation[partner_name]"], "Bob");
    EXPECT_EQ(countOf(analytics::AnalyticsClient::first().calls(), "add_datashare"), 1);
    EXPECT_EQ(countOf(analytics::AnalyticsClient::second().calls(), "add_datashare"), 1);
    EXPECT_EQ(storedCopies().size(), before + 1);
    // The stack held settings, entry, e-mail, names and data. Two controllers mean that it was cut
    // back to the root and the invited page was pushed on top.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers()[0].get(), settings.get());
    EXPECT_NE(dynamic_cast<DataShareInvitedTableViewController*>(nav->topViewController()), nullptr);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeSharing);
}

TEST_F(DataShareInviteScreensTest, ARefusedClockEndsTheScreenAsAFinishedUploadDoes) {
    signIn();
    storage.setClockOffset(82801);
    ASSERT_NE(openDataScreen("partner@example.com"), nullptr);
    ASSERT_TRUE(driver.tap("Done"));
    // The notice still comes, because the invitation went out even though the data did not. The
    // alert about the date and the invited page are therefore both expected.
    ASSERT_TRUE(waitFor([&] { return sentNotices == 1; }, 30));
    driver.settle();
    EXPECT_EQ(alertText(), "|Your data could not be shared because your device's date is incorrect. Please go to "
                           "your device's Settings/General/Date&Time to correct your date and try again.");
    EXPECT_NE(dynamic_cast<DataShareInvitedTableViewController*>(nav->topViewController()), nullptr);
}

} // namespace
