#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "model/MNApplicationConfiguration.h"
#include "online/MNBackupService.h"
#include "online/MNDataShareService.h"
#include "online/MNDataShareServiceUploader.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/online/BackupTestSupport.h"

namespace datasharetest {

// How one upload ended.
struct Outcome {
    // Appended in the order the blocks ran, so a second call shows up as a second entry.
    std::vector<std::string> blocks; // "completion", "failure", "timeIssue"
    std::optional<foundation::Error> error;
};

// The sharing account: types "Period,Weight", partner "viewer@example.com".
inline testsupport::MakerApiStandIn::Account sharerAccount() {
    // The e-mail and password have to match those signIn() sends.
    return {"sharer@example.com",
            "secret2",
            200,
            7,
            {{"shared_data_types", "Period,Weight"}, {"companion_name", "Sher"}},
            {{"companion_info",
              {{"email", "viewer@example.com"}, {"companion_name", "Vic"}, {"status", 2},
               {"shared_data_types", "Period,Weight"}}}}};
}

// The backup fixture's seeded store and stand-ins, signed in as the sharing account (its own id,
// types "Period,Weight", partner "viewer@example.com"), with remarks and intimacy in the store.
class DataShareTest : public backupservicetest::BackupServiceTest {
protected:
    DataShareTest() {
        api.addAccount(sharerAccount());
        EXPECT_TRUE(live().executeUpdate("UPDATE ptnotes2 SET intimate = 1"));
        service().resetForTesting();
        uploader().cancel();
    }
    // The hold is a static switch, so it is lifted here in case a test ended with it on.
    ~DataShareTest() override {
        MNDataShareServiceUploader::holdPreparationForTesting(false);
        uploader().cancel();
        service().resetForTesting();
        ui::AlertBox::dismissAllForTests();
    }

    static MNDataShareService& service() { return MNDataShareService::sharedService(); }
    static MNDataShareServiceUploader& uploader() { return MNDataShareServiceUploader::sharedService(); }

    // Signs in as the sharer: status 2, mode 2, and the service has seen the status.
    void signIn() {
        // All four blocks set it, so a refused login ends the wait too and fails at the status
        // check.
        bool done = false;
        account().loginWithEmail(
            "sharer@example.com", "secret2", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(account().accountStatus(), MNAccountStatusActive);
        ASSERT_EQ(account().currentUserInfo()->uniqueID, userID());
        ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeSharing);
        service().start();
    }

    // The blocks keep a reference to o, so it must outlive the upload. Without withTimeIssue the
    // service gets a null block for that ending.
    void startUpload(Outcome& o, bool withTimeIssue = true) {
        service().uploadDataOnCompletion([&o] { o.blocks.emplace_back("completion"); },
                                         [&o](const foundation::Error& e) {
                                             o.blocks.emplace_back("failure");
                                             o.error = e;
                                         },
                                         withTimeIssue ? MNDataShareService::Completion([&o] {
                                             o.blocks.emplace_back("timeIssue");
                                         })
                                                       : nullptr);
    }
    Outcome upload() {
        Outcome o;
        startUpload(o);
        // Waits for a block and for an idle uploader, then runs the loop a little longer, so a
        // late second block would still be recorded.
        EXPECT_TRUE(waitFor([&] { return !o.blocks.empty() && !uploader().isUploading(); }));
        settle(0.05);
        return o;
    }

    // Partner copies stored on the storage stand-in.
    std::vector<std::string> storedCopies() {
        std::vector<std::string> names;
        for (const auto& item : api.companionDataItems("sharer@example.com")) names.push_back(item["name"]);
        return names;
    }
    // For id 12 and name "A" the part after the bucket is "/users/12/companion_data/A.xml".
    std::string copyPath(const std::string& name) const {
        return std::string("/") + kBucket + "/users/" + userID() + "/companion_data/" + name + ".xml";
    }
    std::string userID() const { return std::to_string(api.accountID("sharer@example.com")); }
    // rfind with position 0 is a prefix test: "datashare.xml" counts, "my-datashare" does not.
    static bool temporaryFilesLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(foundation::Folders::temporary()))
            if (entry.path().filename().string().rfind("datashare", 0) == 0) return true;
        return false;
    }
    // An alert without a title gives "|message"; no open alert gives an empty string.
    static std::string alertText() {
        auto* alert = ui::AlertBox::current();
        return alert ? alert->title() + "|" + alert->message() : "";
    }
};

} // namespace datasharetest
