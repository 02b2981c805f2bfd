/*
 * These tests drive the profile editor as a user would: a driver taps and types in a real window,
 * while a local HTTP server plays the backend. The fixture signs in, puts one picture in the photo
 * library and offers helpers that are used in a fixed order: set the account's record, open the
 * editor, change something, save. Results are read from four places: the request the server
 * received, the account's record, the delegate log and the views on screen. Picker, reachability
 * and alert state belongs to the whole process, so the fixture resets the picker and reachability
 * around each test.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNProfileIconViewController.h"
#include "online/MNEditProfileNameViewController.h"
#include "online/MNManagedImageView.h"
#include "online/MNOnlineProfileViewController.h"
#include "model/Environment.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/imagecache/ImageCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "views/MNLoadingView.h"
#include "tests/online/BackupTestSupport.h"

namespace {
using json = nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;
using ServedRequest = testsupport::LocalHttpServer::Request;

// Both delegate interfaces write to one log, so a test can check which callbacks came, how many,
// and that none came. The names are read from the editor at the moment of the callback and joined
// with a bar, as in "name Jox|Lee".
struct ProfileRecorder : MNOnlineProfileViewControllerDelegate, MNEditProfileNameViewControllerDelegate {
    std::vector<std::string> log;
    void profileViewControllerDidFinishUpdate(MNOnlineProfileViewController&) override { log.emplace_back("updated"); }
    void editProfileNameViewControllerDidFinish(MNEditProfileNameViewController& editor) override {
        log.push_back("name " + editor.firstName() + "|" + editor.lastName());
    }
};

// A picture of one colour, `w` x `h` pixels.
gfx::ImageRef picture(int w, int h, gfx::Color color) {
    // Callers count on one unit of size being one pixel: the 30 x 30 picture served in the photo
    // row test is later recognised by its pixel width of 30.
    return gfx::Image::draw(gfx::Size{double(w), double(h)}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(gfx::Rect{0, 0, double(w), double(h)});
    });
}

class ProfileEditorTest : public backupservicetest::BackupServiceTest {
protected:
    // The picker is reset first because its settings are static and could be left from an earlier
    // test. Login has to come before setRecord(), which dereferences the current user.
    ProfileEditorTest() {
        ui::ImagePickerController::reset();
        login();
        library = folder_.path() / "Pictures";
        std::filesystem::create_directories(library);
        // The picture is deliberately not square: cropped to its shorter side it becomes 80 x 80,
        // which the upload test expects. As the one file in the folder it is also row 0 of the
        // picker.
        picture(120, 80, gfx::Color::rgb(200, 40, 40))->writePNG(library / "a-wide.png");
        ui::ImagePickerController::setLibraryFolder(library);
    }
    // Puts the process-wide settings back even when a test stopped at a failed ASSERT. The window
    // goes before the run loop is turned, so work left over from closing it runs while the other
    // members still exist.
    ~ProfileEditorTest() override {
        ui::ImagePickerController::reset();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        window.reset();
        runLoop();
    }

    // The record the editor starts from.
    void setRecord(const std::function<void(MNUserInfo&)>& change) {
        // Works on a copy and hands it back whole, so the account sees the change as one new
        // record. Call it before open(), since the editor takes its starting values from the
        // record.
        auto user = *account().currentUserInfo();
        change(user);
        account().setCurrentUserInfo(user);
    }
    // As the partner messages screen opens it: pushed, with a delegate.
    // `settle` false: without waiting for the photo, which counts as outside work.
    void open(bool settle = true) {
        // Builds a fresh window and stack at each call, so a test can call it again in a loop and
        // get an editor with no leftover edits. The root is on screen and settled before the
        // editor is pushed, which gives Back and a successful save something to return to.
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
        editor = std::make_shared<MNOnlineProfileViewController>();
        editor->setDelegate(&recorder);
        // The flag does double duty: it is also the push's animation argument, so with false the
        // editor is in place after a turn of the run loop.
        nav->pushViewController(editor, settle);
        if (settle) driver.settle();
        else runLoop();
    }
    bool doneEnabled() { return editor->navigationItem().rightBarButtonItem()->isEnabled(); }
    // Searches the text dump of the screen. Callers usually put quotes inside the text so that a
    // whole label has to match: "Ann" in quotes is not found in a label reading "Annie".
    bool shows(const std::string& text) { return driver.dump().find(text) != std::string::npos; }
    // Gives the latest save, so in a loop it belongs to the current round, and is empty if no save
    // has reached the server.
    std::optional<ServedRequest> saveRequest() { return api.server().lastRequest("/users/me.json"); }
    // Done, then the reply.
    void save() {
        // The count is taken before the tap because earlier rounds of a loop have already sent
        // saves. If one was sent before, the wait below needs to see two.
        const auto before = api.requestCount("users/me.json");
        ASSERT_TRUE(driver.tap("Done"));
        // Unreachable, the layer fails without asking the server.
        ASSERT_TRUE(waitFor([&] {
            // An absent update task alone could mean the save has not begun, so a new request must
            // have arrived too. Both together mean that it was sent and has ended, with success or
            // failure.
            return (api.requestCount("users/me.json") > before || !IsInternetReachable()) &&
                   !editor->updateTask();
        }));
        // Lets what follows the reply, the pop or the error alert, finish before the caller looks
        // at the screen.
        driver.settle();
    }
    // The name typed into the name editor, which is left with Back.
    void typeName(const std::string& keys) {
        // Row 0 of section 0 holds the name. The keys are added to the end of the existing text: "
        // B" turns "Ann" into "Ann B", and "\b" deletes one letter. There is no save button in
        // this step; going back is what hands the name to the profile editor.
        ASSERT_TRUE(driver.tapRow(0, 0));
        auto* names = dynamic_cast<MNEditProfileNameViewController*>(nav->topViewController());
        ASSERT_NE(names, nullptr);
        names->firstNameField()->becomeFirstResponder();
        ASSERT_TRUE(driver.type(keys));
        ASSERT_TRUE(driver.back());
    }
    // Null when no alert is showing, which the cancelled save test relies on.
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }

    std::filesystem::path library;
    // Declared before the editor, and so destroyed after the fixture's reference to it, because
    // the editor is given this object's address as its delegate.
    ProfileRecorder recorder;
    ui::Driver driver;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<MNOnlineProfileViewController> editor;
};

// ---- Name and Done -------------------------------------------------------------------------

TEST_F(ProfileEditorTest, DoneFollowsTheNameAndTheNameComesBackThroughBack) {
    // An empty name is the one starting state in which Done is disabled. The test goes from empty
    // to "Ann" and back to empty, checking the button and the prompt at each stop.
    setRecord([](MNUserInfo& u) { u.companionName.clear(); });
    open();
    EXPECT_EQ(editor->title(), "Profile");
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(shows("\"Add your name\""));
    EXPECT_TRUE(shows("\"change profile pic\""));

    typeName("Ann");
    EXPECT_EQ(nav->topViewController(), editor.get());
    EXPECT_EQ(editor->companionName(), "Ann");
    EXPECT_TRUE(doneEnabled());
    EXPECT_TRUE(shows("\"Ann\""));
    EXPECT_FALSE(shows("Add your name"));

    // One backspace for each letter of "Ann". Clearing the name must disable Done again and bring
    // the prompt back.
    typeName("\b\b\b");
    EXPECT_EQ(editor->companionName(), "");
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(shows("\"Add your name\""));
}

// Pushes the name editor by itself, with the recorder as its delegate, to compare its one-field
// and two-field forms. All three names are set in both rounds, so the results show which of them
// each form uses.
TEST_F(ProfileEditorTest, NameEditorFormsAndWhatTheyReport) {
    struct Case {
        bool companion;
        std::vector<std::string> headers;
        bool placeholder, footer;
    };
    for (const Case& c : {Case{true, {"Name"}, false, false}, Case{false, {"First Name", "Last Name"}, true, true}}) {
        SCOPED_TRACE(c.companion);
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The recorder outlives the round, and the check below expects exactly one entry per
        // round.
        recorder.log.clear();
        auto names = std::make_shared<MNEditProfileNameViewController>();
        names->setForCompanionProfile(c.companion);
        names->setCompanionName("Ann");
        names->setFirstName("Jo");
        names->setLastName("Lee");
        names->setDelegate(&recorder);
        nav->pushViewController(names, true);
        driver.settle();
        auto& table = *names->tableView();
        ASSERT_EQ(table.numberOfSections(), static_cast<int>(c.headers.size()));
        for (std::size_t s = 0; s < c.headers.size(); ++s)
            EXPECT_TRUE(shows("\"" + c.headers[s] + "\"")) << c.headers[s];
        EXPECT_EQ(table.tableFooterView() != nullptr, c.footer);
        auto* first = names->firstNameField();
        EXPECT_EQ(first->text(), c.companion ? "Ann" : "Jo");
        EXPECT_EQ(first->placeholder(), c.placeholder ? "Required" : "");
        EXPECT_EQ(first->textColor(), (gfx::Color{0.098, 0.298, 0.498, 1}));
        // The width is 375 - 30 = 345, which leaves a margin of 15 on each side of a 375 wide
        // screen.
        EXPECT_EQ(first->frame(), (ui::Rect{15, 8, 375 - 30, 30}));
        first->becomeFirstResponder();
        ASSERT_TRUE(driver.type("x"));
        ASSERT_TRUE(driver.back());
        ASSERT_EQ(recorder.log.size(), 1u);
        // In the companion form the whole name travels as the first name and the last name is
        // reported empty, even though "Lee" was set. The two-field form reports both parts.
        EXPECT_EQ(recorder.log[0], c.companion ? "name Annx|" : "name Jox|Lee");
        // The companion name follows the first field in either form: "Ann" was set in the second
        // round as well, but the edited "Jox" is what comes back.
        EXPECT_EQ(names->companionName(), c.companion ? "Annx" : "Jox");
    }
}

// ---- What a save sends ---------------------------------------------------------------------

TEST_F(ProfileEditorTest, SaveWithoutPhotoSendsTheRecordsValuesBack) {
    // The two rounds differ in gender and in whether there is a biography, the one field whose
    // presence in the request depends on its value.
    struct Case {
        int gender;
        std::string biography;
    };
    for (const Case& c : {Case{0, ""}, Case{2, "Runner and reader"}}) {
        SCOPED_TRACE(c.gender);
        setRecord([&](MNUserInfo& u) {
            u.companionName = "Ann";
            u.gender = c.gender;
            u.twitter = "ann_t";
            u.pinterest = "";
            u.instagram = "ann.i";
            u.tumblr = "";
            // The address contains "=" and "&" on purpose. Without form escaping, "&b=2" would be
            // read as a separate field and the blog value would end at "a=1".
            u.blog = "http://ann.example/blog?a=1&b=2";
            u.city = "Boston";
            u.country = "";
            u.state = "MA";
            u.biography = c.biography;
        });
        open();
        save();
        const auto request = saveRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, "PUT");
        EXPECT_NE(request->header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
        EXPECT_TRUE(request->parts.empty());
        auto fields = testsupport::MakerApiStandIn::formFields(*request);
        const std::map<std::string, std::string> expected = {
            {"user[companion_name]", "Ann"}, {"user[gender]", std::to_string(c.gender)},
            {"user[twitter_username]", "ann_t"}, {"user[pinterest_username]", ""},
            {"user[instagram_username]", "ann.i"}, {"user[tumblr_username]", ""},
            {"user[blog_url]", "http://ann.example/blog?a=1&b=2"}, {"user[city]", "Boston"},
            {"user[country]", ""}, {"user[state]", "MA"}};
        for (const auto& [name, value] : expected) {
            // Presence is checked before the value because indexing a map inserts an empty string
            // for a missing key, which would make a field that was not sent look like one sent
            // empty.
            ASSERT_TRUE(fields.count(name)) << name;
            EXPECT_EQ(fields[name], value) << name;
        }
        // An empty biography is left out altogether, unlike the other empty texts such as country,
        // which are sent as empty fields.
        EXPECT_EQ(fields.count("user[biography]"), c.biography.empty() ? 0u : 1u);
        if (!c.biography.empty()) {
            EXPECT_EQ(fields["user[biography]"], c.biography);
        }
        EXPECT_EQ(fields.count("user[companion_photo]"), 0u);
    }
}

// Runs both photo sources through the same save. The library picture is 120 x 80 and arrives as an
// 80 x 80 square, while the icon arrives as 160 x 160.
TEST_F(ProfileEditorTest, ChosenPhotoOrIconIsSentAsThePartnerPhoto) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    struct Case {
        std::string source;
        int side; // of the decoded JPEG
    };
    for (const Case& c : {Case{"Choose Photo", 80}, Case{"Choose Skin Icon", 160}}) {
        SCOPED_TRACE(c.source);
        open();
        // Row 1 of section 0 is the photo row, and tapping it brings up the sheet with the
        // sources.
        ASSERT_TRUE(driver.tapRow(0, 1));
        ASSERT_NE(editor->photoSheet(), nullptr);
        EXPECT_EQ(editor->photoSheet()->tag(), 1000);
        ASSERT_TRUE(driver.pressAlertButton(c.source));
        if (c.source == "Choose Photo") {
            ASSERT_NE(dynamic_cast<ui::ImagePickerController*>(editor->presentedViewController()), nullptr);
            EXPECT_TRUE(shows("\"a-wide.png\""));
            ASSERT_TRUE(driver.tapRow(0, 0));
        } else {
            // Choosing an icon takes a second step, Done, while a tap on a library row is enough
            // by itself. This Done closes the icon screen; the one tapped in save() belongs to the
            // editor.
            ASSERT_TRUE(driver.tap("Icon 2"));
            ASSERT_TRUE(driver.tap("Done"));
        }
        EXPECT_EQ(editor->presentedViewController(), nullptr);
        ASSERT_TRUE(editor->profileImage());
        // The image on show must be the very one held for upload, so the user sees what will be
        // sent.
        EXPECT_EQ(editor->picImageView()->imageView().image(), editor->profileImage());
        save();
        const auto request = saveRequest();
        ASSERT_TRUE(request);
        const testsupport::LocalHttpServer::Part* photo = nullptr;
        for (const auto& part : request->parts)
            if (part.name == "user[companion_photo]") photo = &part;
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->fileName, "photo.jpg");
        EXPECT_EQ(photo->contentType, "image/jpg");
        // The uploaded bytes are decoded, so the size check covers what the server received and
        // not just the image in memory.
        auto decoded = gfx::Image::fromJPEGData(photo->content);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), c.side);
        EXPECT_EQ(decoded->pixelHeight(), c.side);
        // With a photo the request is made of parts, and the name still has to travel along with
        // it.
        EXPECT_EQ(testsupport::MakerApiStandIn::formFields(*request)["user[companion_name]"], "Ann");
    }
}

// Covers two ways of ending without a new photo, a missing camera and a cancelled picker, then
// saves to show that neither left anything behind to upload.
TEST_F(ProfileEditorTest, CancelledPickerAndMissingCameraKeepTheOldPhoto) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::Camera, false);
    open();
    const auto before = editor->picImageView()->imageView().image();
    ASSERT_TRUE(driver.tapRow(0, 1));
    // The sheet still offers the camera when there is none, but choosing it presents nothing and
    // the editor stays in front.
    ASSERT_TRUE(driver.pressAlertButton("Take Photo"));
    EXPECT_EQ(editor->presentedViewController(), nullptr);

    ASSERT_TRUE(driver.tapRow(0, 1));
    ASSERT_TRUE(driver.pressAlertButton("Choose Photo"));
    ASSERT_NE(editor->presentedViewController(), nullptr);
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    // The status bar style is shared by the whole application, so it must be the light one again
    // once the picker is gone.
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_FALSE(editor->profileImage());
    EXPECT_EQ(editor->picImageView()->imageView().image(), before);
    save();
    ASSERT_TRUE(saveRequest());
    EXPECT_TRUE(saveRequest()->parts.empty());
}

TEST_F(ProfileEditorTest, CameraTakesTheHostsPictureSquareCropped) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    // The picture is taller than wide, 60 x 90, so the square crop has to shorten the height: 60 x
    // 60 is expected below.
    ui::ImagePickerController::setCameraImage(picture(60, 90, gfx::Color::rgb(0, 0, 255)));
    open();
    ASSERT_TRUE(driver.tapRow(0, 1));
    ASSERT_TRUE(driver.pressAlertButton("Take Photo"));
    auto* picker = dynamic_cast<ui::ImagePickerController*>(editor->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::Camera);
    EXPECT_TRUE(picker->allowsEditing());
    // In camera mode, tapping row 0 of the picker takes the picture that was set above.
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(editor->profileImage());
    EXPECT_EQ(editor->profileImage()->pixelWidth(), 60);
    EXPECT_EQ(editor->profileImage()->pixelHeight(), 60);
}

// ---- Save outcomes -------------------------------------------------------------------------

TEST_F(ProfileEditorTest, SuccessfulSaveReplacesTheRecordAndPops) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    open();
    typeName(" B");
    save();
    EXPECT_EQ(account().currentUserInfo()->companionName, "Ann B");
    // Exactly one entry: the recorder is the profile editor's delegate here, so the name typed on
    // the way leaves no "name" line in the log.
    EXPECT_EQ(recorder.log, std::vector<std::string>{"updated"});
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(editor->progressView()->superview(), nullptr);
}

// Runs the same edit into a server error and into a lost connection. Both must leave the editor
// open with the edit intact and the record untouched; they differ in the message.
TEST_F(ProfileEditorTest, FailedSaveKeepsTheEditsAndTellsWhy) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        open();
        // Gives "Annie" in both rounds, because the failed first save left the record at "Ann" and
        // open() starts a new editor from it.
        typeName("ie");
        api.setFault("users/me.json", Fault::Http500);
        // Changed after the editor is open and the name typed, so the save is the step that meets
        // the lost connection. In that round the message comes from the reachability check and not
        // from the server fault.
        foundation::Reachability::setInternetStatus(reachable ? foundation::Reachability::Status::ViaWiFi
                                                              : foundation::Reachability::Status::NotReachable);
        save();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), reachable ? "There was a problem communicating with the server.  Please try again.\n\n" +
                                                      MNServiceConfiguration::testConfiguration()->statusPageSentence()
                                                : "No internet connection.");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_EQ(nav->topViewController(), editor.get());
        EXPECT_EQ(editor->companionName(), "Annie");
        EXPECT_TRUE(doneEnabled());
        EXPECT_EQ(editor->progressView()->superview(), nullptr);
        EXPECT_EQ(account().currentUserInfo()->companionName, "Ann");
        EXPECT_TRUE(recorder.log.empty());
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
}

TEST_F(ProfileEditorTest, LeavingDuringTheSaveCancelsItSilently) {
    setRecord([](MNUserInfo& u) { u.companionName = "Ann"; });
    open();
    typeName("ie");
    // The server keeps the reply back until release(), which holds the save in progress while the
    // test looks at the screen and leaves.
    api.setFault("users/me.json", Fault::Held);
    // With settling off, the tap returns while the save is still running, the state the next
    // checks need.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(editor->updateTask());
    // The progress view covers the editor's full bounds and Done is disabled, so a second save
    // cannot be started with the button during the first.
    EXPECT_EQ(editor->progressView()->superview(), editor->view().get());
    EXPECT_EQ(editor->progressView()->frame(), editor->view()->bounds());
    EXPECT_FALSE(doneEnabled());
    // Give the request time to reach the server (not required: a save cancelled before it
    // leaves must report nothing either).
    waitFor([&] { return api.requestCount("users/me.json") == 1; }, 2);
    ASSERT_TRUE(driver.back());
    advance(1);
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_FALSE(editor->updateTask());
    // The reply is let go after the editor has been left, so it arrives for a save that is already
    // cancelled. The short wait gives it time to do harm before the checks that nothing happened:
    // no alert, no callback, record unchanged.
    api.server().release();
    settle(0.3);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(account().currentUserInfo()->companionName, "Ann");
}

// ---- The photo view ------------------------------------------------------------------------

TEST_F(ProfileEditorTest, PhotoRowShowsThePlaceholderThenThePartnerPhoto) {
    const auto photo = picture(30, 30, gfx::Color::rgb(0, 160, 0));
    const std::string bytes = photo->jpegData(0.9);
    setRecord([&](MNUserInfo& u) {
        u.companionName = "Ann";
        u.companionPhotoURLString = api.baseURL() + "photos/companion_42.jpg";
    });
    testsupport::LocalHttpServer::Reply held;
    held.body = bytes;
    held.contentType = "image/jpeg";
    // Holding the reply keeps the placeholder on screen long enough to be checked. For the same
    // reason the editor is opened without settling, which would wait for the photo.
    held.held = true;
    api.server().serve("/photos/companion_42.jpg", held);
    open(false);
    auto* view = editor->picImageView();
    EXPECT_EQ(view->frame(), (ui::Rect{15, 7, 49, 49}));
    EXPECT_EQ(view->imageView().cornerRadius(), 10);
    EXPECT_EQ(view->imageView().borderWidth(), 0.2);
    EXPECT_TRUE(view->imageView().clipsToBounds());
    EXPECT_EQ(view->imageView().image(), ui::Image::named("default_user"));
    EXPECT_FALSE(view->isLoaded());
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return view->isLoaded(); }));
    // The width of 30 shows that the served picture has replaced the placeholder.
    EXPECT_EQ(view->imageView().image()->pixelWidth(), 30);
}

TEST_F(ProfileEditorTest, FileCacheServesTheSecondShowingWithoutARequest) {
    // The body is built by a lambda called on the spot. The picture is written as a PNG to a
    // temporary file and read back as bytes; the process id in the name keeps test processes
    // running side by side from sharing the file.
    api.server().serve("/photos/p.png", [] {
        const auto p = picture(20, 10, gfx::Color::rgb(10, 20, 30));
        const auto path = std::filesystem::temp_directory_path() / ("p54-" + std::to_string(::getpid()) + ".png");
        p->writePNG(path);
        std::ifstream in(path, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
        return s;
    }(), 200, "image/png");
    // One manager serves both showings while each gets a new view, so a picture that appears
    // without a request can't have come from the view.
    auto manager = std::make_shared<imagecache::Manager>();
    manager->setFileCache(std::make_shared<imagecache::FileCache>(imagecache::FileCache::Options{folder_.path() / "cache"}));
    const std::string url = api.baseURL() + "photos/p.png";
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        auto view = std::make_shared<MNManagedImageView>(ui::Rect{0, 0, 49, 49});
        view->setPlaceholderImage(ui::Image::named("default_user"));
        view->setUrl(url);
        MNManageImageView(manager, view);
        // Holds in the second round too: even with the file cached, the picture is not yet in the
        // view when MNManageImageView returns, so the placeholder shows first.
        EXPECT_EQ(view->imageView().image(), ui::Image::named("default_user"));
        ASSERT_TRUE(waitFor([&] { return view->isLoaded(); }));
        EXPECT_EQ(view->imageView().image()->pixelWidth(), 20);
        // The count stays at one in both rounds: the first showing fetches the picture, the second
        // is served without asking the server.
        EXPECT_EQ(api.server().requestCount("/photos/p.png"), 1u);
    }
    // A reply that is no picture is neither shown nor kept.
    api.server().serve("/photos/broken.png", "not a picture", 200, "image/png");
    auto broken = std::make_shared<MNManagedImageView>(ui::Rect{0, 0, 49, 49});
    broken->setUrl(api.baseURL() + "photos/broken.png");
    MNManageImageView(manager, broken);
    ASSERT_TRUE(waitFor([&] { return api.server().requestCount("/photos/broken.png") == 1; }));
    // The count above says that the request has arrived, not that its reply has been handled. The
    // extra time lets a wrongly accepted reply show up before the two checks below.
    settle(0.3);
    EXPECT_FALSE(broken->isLoaded());
    // The cache is looked up by the picture's full address, so a bad reply kept there would turn
    // up under this key.
    EXPECT_FALSE(manager->imageDataForKey(api.baseURL() + "photos/broken.png"));
}

} // namespace
