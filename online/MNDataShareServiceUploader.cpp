/*
 * Copies a database, encodes the copy as a partner document on a worker, uploads the document to
 * storage and then registers its name and size with the web service. One upload runs at a time on
 * the shared object, and its state belongs to the main loop; the worker gets copies of what it
 * needs. Each stage starts the next from its callback, and the upload counts as running until
 * registration has answered. Success, failure, time issue and cancel all go through the same
 * cleanup, which comes before the caller's block is run. A token carried by the callbacks tells
 * late results from current ones.
 */
#include "online/MNDataShareServiceUploader.h"

#include "platform/foundation/OutsideWork.h"

#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

#include "model/Database.h"
#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/UUIDString.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/WorkerGate.h"

namespace fs = std::filesystem;
using foundation::Error;
using nlohmann::json;

namespace {

// Built on first use and shared by the worker and the testing hooks, so both act on the same gate.
foundation::WorkerGate& preparationGate() {
    static foundation::WorkerGate gate;
    return gate;
}

Error companionError(long code) { return Error(CompanionErrorDomain, code); }

// A folder of the owner's only, one per upload, so that the snapshot is nobody else's to read
// and no two uploads ever share a file.
fs::path newTemporaryFile(std::uint64_t token) {
    static std::atomic<std::uint64_t> counter{0};
    // Process id, token and a counter that never repeats within the process make the name: process
    // 812, token 3 and the fifth folder give "datashare-812-3-5".
    const fs::path folder = foundation::Folders::temporary() /
                            ("datashare-" + std::to_string(::getpid()) + "-" + std::to_string(token) + "-" +
                             std::to_string(++counter));
    std::error_code ec;
    fs::remove_all(folder, ec);
    // create_directories returns false for a folder that already exists, so one that survived the
    // removal above is refused, not reused. An empty path tells the caller that there is no place
    // for the snapshot.
    if (!fs::create_directories(folder, ec) || ec) return {};
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return {};
    return folder / "datashare.sqlite";
}

// Takes the whole folder, so files the database left beside the copy go too. The worker and the
// main loop may both call this for one upload; the second call finds nothing and ignores that.
void removeTemporaryFile(const fs::path& file) {
    if (file.empty()) return;
    std::error_code ignored;
    fs::remove_all(file.parent_path(), ignored);
}

// The store's own connection copies itself; the handle is let go before this returns, so that
// a restore never finds it held.
bool snapshotStore(const std::string& path, const fs::path& destination) {
    auto& store = MNDataStore::defaultStore();
    // The open connection serves only when it belongs to the requested path. For another path, or
    // when the store has no connection, the file is opened read-only.
    DatabaseHandle source = store.currentDBPath() == path ? store.currentDB() : nullptr;
    if (!source) source = Database::open(path, Database::OpenMode::ReadOnly);
    if (!source || !source->backupTo(destination)) return false;
    std::error_code ec;
    fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    return !ec;
}

// The worker's part: the partner document of the snapshot, or an error code (and the row no
// document carries, when that is why).
std::string encodeSnapshot(const fs::path& file, const json& options, const MNDataCodec::LiveValues& live,
                           long& errorCode, UncarriedRecord& uncarried) {
    // Waits before the file is opened, so a test can hold the worker here and cancel the upload
    // meanwhile.
    preparationGate().pass();
    // Opened as it is: a missing file (a cancelled upload's) must not become an empty database.
    DatabaseHandle copy = Database::open(file, Database::OpenMode::ReadOnly);
    if (!copy) {
        errorCode = CompanionErrorCopyNotOpenable;
        return {};
    }
    const auto version = Schema::readVersion(*copy);
    // A file can open and still hold no usable store; without a version row and a version above
    // zero it is treated like one that did not open.
    if (version.rowId < 0 || version.version <= 0) {
        errorCode = CompanionErrorCopyNotOpenable;
        return {};
    }
    std::string document = MNDataCodec::xmlEncodedDataOfDatabase(copy, options, live, &uncarried);
    // An empty document always leaves with an error code, while the codec may have filled in
    // uncarried to name the row responsible.
    if (document.empty()) errorCode = CompanionErrorCopyNotOpenable;
    return document;
}

} // namespace

MNDataShareServiceUploader& MNDataShareServiceUploader::sharedService() {
    static MNDataShareServiceUploader uploader;
    return uploader;
}

// User "42" and name "ABC" give "users/42/companion_data/ABC.xml". Registration sends only the
// bare name, so the two must stay in step.
std::string MNDataShareServiceUploader::objectKey(const std::string& userID, const std::string& name) {
    return "users/" + userID + "/companion_data/" + name + ".xml";
}

void MNDataShareServiceUploader::holdPreparationForTesting(bool hold) {
    preparationGate().hold(hold);
    foundation::testseams::note("MNDataShareServiceUploader::holdPreparationForTesting", hold);
}

int MNDataShareServiceUploader::preparationsWaitingForTesting() {
    return preparationGate().waiting();
}

// ---- Start -----------------------------------------------------------------------------------

void MNDataShareServiceUploader::startUploadOfDatabaseAtPath(const std::string& path, const std::string& userID,
                                                             const json& excludedDataTypes, Completion completion,
                                                             Failure failure, TimeIssue timeIssue) {
    if (isUploading_) {
        // A second start is refused before any member is changed, so the running upload keeps its
        // own blocks and user.
        if (failure) failure(companionError(CompanionErrorBusy));
        return;
    }
    isUploading_ = true;
    // Counted as work under way outside the main loop, so that a driven run waits for it.
    foundation::OutsideWork::begin();
    // Later callbacks hold this value by copy. If upload 5 is cancelled, token_ becomes 6 and a
    // result still carrying 5 no longer matches.
    const std::uint64_t token = ++token_;
    userID_ = userID;
    uploadCompletionBlock_ = std::move(completion);
    uploadFailureBlock_ = std::move(failure);
    uploadTimeIssueBlock_ = std::move(timeIssue);
    bgTask_ = ui::Application::shared().beginBackgroundTask([this, token] {
        foundation::dispatchMain([this, token] {
            // The check is repeated on the main loop because the upload may have ended before this
            // turn. A normal end leaves the token unchanged, so the background task has to be
            // tested as well.
            if (token == token_ && bgTask_ != ui::BackgroundTaskInvalid) cancel();
        });
    });

    json options = excludedDataTypes.is_object() ? excludedDataTypes : json::object();
    // Set after the caller's options are copied, so they cannot switch it off.
    options[backup_options::CompanionDataOnly] = true;

    // The snapshot and the live values in one turn of the main loop, which owns the store; the
    // worker then needs nothing of it.
    temporaryFile_ = newTemporaryFile(token);
    const bool copied = !temporaryFile_.empty() && snapshotStore(path, temporaryFile_);
    if (!copied) {
        // Reported in a later turn, so the caller has returned from the start before its failure
        // block runs. A cancel in between silences it through the token.
        foundation::dispatchMain([this, token] { preparationFinished(token, {}, CompanionErrorCopyNotOpenable, {}); });
        return;
    }
    MNDataCodec::LiveValues live = MNDataCodec::liveValues();
    struct Prepared {
        std::string document;
        long errorCode = 0;
        UncarriedRecord uncarried;
    };
    // The worker captures values only and touches no member, so a cancel may clear the members
    // while it is still encoding.
    foundation::runInBackground(
        [file = temporaryFile_, options, live = std::move(live)] {
            Prepared prepared;
            prepared.document = encodeSnapshot(file, options, live, prepared.errorCode, prepared.uncarried);
            // Done whatever the outcome: after a cancel, preparationFinished returns early and
            // would not remove anything.
            removeTemporaryFile(file);
            return prepared;
        },
        [this, token](const Prepared& prepared) {
            preparationFinished(token, prepared.document, prepared.errorCode, prepared.uncarried);
        });
}

void MNDataShareServiceUploader::preparationFinished(std::uint64_t token, const std::string& document,
                                                     long errorCode, const UncarriedRecord& uncarried) {
    // Another upload's result, or this one was cancelled: dropped.
    if (token != token_ || !isUploading_) return;
    // The worker has normally removed the folder already; after a failed snapshot no worker ran,
    // and this clears what the copy left.
    removeTemporaryFile(temporaryFile_);
    temporaryFile_.clear();
    if (errorCode != 0 || document.empty()) {
        // The block is copied out because cleanup empties the member. It runs last, when
        // isUploading_ is false again, so it may start a new upload.
        Failure failure = uploadFailureBlock_;
        cleanupUploadResources();
        json info = json::object();
        if (!uncarried.written.empty()) info["record"] = uncarried.toJSON();
        if (failure) failure(Error(CompanionErrorDomain, errorCode ? errorCode : CompanionErrorCopyNotOpenable, info));
        return;
    }
    uploadCompanionData(document);
}

// ---- Storage and registration ----------------------------------------------------------------

void MNDataShareServiceUploader::uploadCompanionData(const std::string& document) {
    const std::string name = stringWithNewUUID();
    uploadInfo_ = {{"file_size", document.size()}, {"name", name}};
    // The delegate is set before the upload begins, so even an early report reaches this object.
    setUploader(std::make_shared<MNS3Uploader>());
    uploader_->upload(document, "application/xml", false, objectKey(userID_, name));
}

bool MNDataShareServiceUploader::isCurrentUploader(const MNS3Uploader& uploader) const {
    // A replaced uploader lives on for a turn of the main loop; comparing addresses keeps its late
    // reports away from the current upload.
    return isUploading_ && uploader_ && uploader_.get() == &uploader;
}

void MNDataShareServiceUploader::s3UploaderDidFinish(MNS3Uploader& uploader) {
    if (!isCurrentUploader(uploader)) return;
    const std::uint64_t token = token_;
    // Stored bytes alone are not success: the completion waits for this request, and isUploading_
    // stays true until then.
    setPostUploadInfoTask(postCompanionDataInfo(
        uploadInfo_,
        [this, token](const json&) {
            // The token catches a cancelled or newer upload, the flag one that has already ended,
            // since cleanup does not change the token.
            if (token != token_ || !isUploading_) return;
            Completion completion = uploadCompletionBlock_;
            cleanupUploadResources();
            if (completion) completion();
        },
        [this, token](const Error&) {
            if (token != token_ || !isUploading_) return;
            Failure failure = uploadFailureBlock_;
            cleanupUploadResources();
            if (failure) failure(companionError(CompanionErrorRegistrationFailed));
        }));
}

void MNDataShareServiceUploader::s3UploaderDidFailWithError(MNS3Uploader& uploader,
                                                            const std::optional<Error>&) {
    if (!isCurrentUploader(uploader)) return;
    Failure failure = uploadFailureBlock_;
    cleanupUploadResources();
    if (failure) failure(companionError(CompanionErrorUploadFailed));
}

void MNDataShareServiceUploader::s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) {
    if (!isCurrentUploader(uploader)) return;
    // A time issue is reported through its own block in place of the failure block, so the caller
    // hears of it once.
    TimeIssue timeIssue = uploadTimeIssueBlock_;
    cleanupUploadResources();
    if (timeIssue) timeIssue();
}

std::shared_ptr<MNServiceTask> MNDataShareServiceUploader::postCompanionDataInfo(
    const json& info, std::function<void(const json&)> completion, Failure failure) {
    // Missing entries fall back to 0 and "", but info must be a JSON object: value() throws on
    // null.
    const std::int64_t size = info.value("file_size", std::int64_t{0});
    const MNParameters fields{{"companion_data_item[file_size]", std::to_string(size)},
                              {"companion_data_item[name]", info.value("name", std::string())}};
    return MNWebService::sharedService().post("api/v2/companion_data_items.json", fields, {}, std::move(completion),
                                              std::move(failure));
}

// ---- Release ---------------------------------------------------------------------------------

void MNDataShareServiceUploader::setUploader(std::shared_ptr<MNS3Uploader> uploader) {
    if (uploader_) {
        // Detached before the cancel, so that cancelling cannot report back into this object.
        uploader_->setDelegate(nullptr);
        // It may be reporting right now: cancelled at once, let go once its call has returned.
        uploader_->cancel();
        foundation::RunLoop::main().post([old = std::move(uploader_)]() mutable { old.reset(); });
    }
    uploader_ = std::move(uploader);
    if (uploader_) uploader_->setDelegate(this);
}

void MNDataShareServiceUploader::setPostUploadInfoTask(std::shared_ptr<MNServiceTask> task) {
    if (postUploadInfoTask_) postUploadInfoTask_->cancel();
    postUploadInfoTask_ = std::move(task);
}

// Can be called with nothing running, as cancel() does: each step copes with a resource that is
// already gone. Blocks are dropped here without being called, so a caller that wants to report
// must copy its block first.
void MNDataShareServiceUploader::cleanupUploadResources() {
    if (bgTask_ != ui::BackgroundTaskInvalid) {
        ui::Application::shared().endBackgroundTask(bgTask_);
        bgTask_ = ui::BackgroundTaskInvalid;
    }
    removeTemporaryFile(temporaryFile_);
    temporaryFile_.clear();
    setUploader(nullptr);
    uploadInfo_ = nullptr;
    setPostUploadInfoTask(nullptr);
    uploadCompletionBlock_ = nullptr;
    uploadFailureBlock_ = nullptr;
    uploadTimeIssueBlock_ = nullptr;
    userID_.clear();
    // Tested before the flag is cleared, so each begin() from the start gets exactly one end(),
    // even if cleanup runs twice.
    if (isUploading_) foundation::OutsideWork::end();
    isUploading_ = false;
}

// Ends silently: none of the caller's blocks is run. With no upload running it only moves the
// token on.
void MNDataShareServiceUploader::cancel() {
    // A new token: whatever the cancelled upload's worker or requests still bring is dropped.
    ++token_;
    cleanupUploadResources();
}
