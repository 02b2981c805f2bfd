#include "online/MNBackupService.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <system_error>
#include <utility>

#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/Database.h"
#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/UUIDString.h"
#include "online/MNAccountService.h"
#include "online/MNTextFormat.h"
#include "online/SigV4Signer.h"
#include "online/UncarriedRecordAlert.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerGate.h"
#include "platform/ui/AlertView.h"

namespace fs = std::filesystem;
using foundation::Error;
using nlohmann::json;

namespace {

std::atomic<bool>& snapshotFails() {
    static std::atomic<bool> fails{false};
    return fails;
}

foundation::WorkerGate& documentGate() {
    static foundation::WorkerGate gate;
    return gate;
}

foundation::WorkerGate& copyGate() {
    static foundation::WorkerGate gate;
    return gate;
}

Error backupError(long code) { return Error(MNBackupServiceErrorDomain, code); }

// A megabyte of the store a turn: the main thread, when it saves meanwhile, waits at most for
// that much to be copied.
constexpr int kCopyPagesPerTurn = 256;

void removeSnapshot() {
    std::error_code ignored;
    const fs::path snapshot = MNBackupService::backupSnapshotPath();
    fs::remove(snapshot, ignored);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(snapshot.string() + suffix), ignored);
}

} // namespace

MNBackupService& MNBackupService::sharedService() {
    static MNBackupService service;
    return service;
}

fs::path MNBackupService::backupSnapshotPath() { return foundation::Folders::temporary() / "backup.sqlite"; }

fs::path MNBackupService::restoreDocumentPath() { return foundation::Folders::documents() / "restore.xml"; }

void MNBackupService::failSnapshotForTesting(bool fail) {
    snapshotFails() = fail;
    foundation::testseams::note("MNBackupService::failSnapshotForTesting", fail);
}

void MNBackupService::holdDocumentForTesting(bool hold) {
    documentGate().hold(hold);
    foundation::testseams::note("MNBackupService::holdDocumentForTesting", hold);
}

int MNBackupService::documentsWaitingForTesting() {
    return documentGate().waiting();
}

void MNBackupService::holdStoreCopyForTesting(bool hold) {
    copyGate().hold(hold);
    foundation::testseams::note("MNBackupService::holdStoreCopyForTesting", hold);
}

int MNBackupService::storeCopiesWaitingForTesting() { return copyGate().waiting(); }

bool MNBackupService::isUsableUserID(const std::string& uniqueID) {
    if (uniqueID.empty()) return false;
    for (unsigned char c : uniqueID)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// ---- Life cycle ------------------------------------------------------------------------------

void MNBackupService::start() {
    if (started_) return;
    started_ = true;
    accountObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNAccountStatusChangedNotification, [this](const foundation::Notification& n) { accountStatusChanged(n); });
}

void MNBackupService::stop() {
    accountObserver_.reset();
    cleanupBackupResources();
    setGetServiceUpdateTask(nullptr);
    shouldAutoBackup_ = false;
    started_ = false;
}

// ---- Flags under the lock --------------------------------------------------------------------

bool MNBackupService::isBackingUp() const {
    foundation::MutexLock lock(mutex_);
    return isBackingUp_;
}

void MNBackupService::setIsBackingUp(bool value) {
    foundation::MutexLock lock(mutex_);
    isBackingUp_ = value;
}

std::uint64_t MNBackupService::serviceVersionUpdateStatus() const {
    foundation::MutexLock lock(mutex_);
    return serviceVersionUpdateStatus_;
}

void MNBackupService::setServiceVersionUpdateStatus(std::uint64_t status) {
    foundation::MutexLock lock(mutex_);
    serviceVersionUpdateStatus_ = status;
}

// ---- Running requests ------------------------------------------------------------------------

void MNBackupService::setBackupUploader(std::shared_ptr<MNS3Uploader> uploader) {
    if (backupUploader_) {
        backupUploader_->setDelegate(nullptr);
        // The uploader may be reporting right now (cleanup runs inside its callbacks): it is
        // cancelled at once, so nothing more comes, and let go once its call has returned.
        backupUploader_->cancel();
        foundation::RunLoop::main().post([old = std::move(backupUploader_)]() mutable { old.reset(); });
    }
    backupUploader_ = std::move(uploader);
    if (backupUploader_) backupUploader_->setDelegate(this);
}

void MNBackupService::setPostBackupTask(std::shared_ptr<MNServiceTask> task) {
    if (postBackupTask_) postBackupTask_->cancel();
    postBackupTask_ = std::move(task);
}

void MNBackupService::setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task) {
    if (getServiceUpdateTask_) getServiceUpdateTask_->cancel();
    getServiceUpdateTask_ = std::move(task);
}

// ---- The backup ------------------------------------------------------------------------------

void MNBackupService::backupOnCompletion(Completion completion, Failure failure, TimeIssue timeIssue) {
    // Another backup of the same store is under way: its result is this caller's too.
    if (isBackingUp()) {
        backupBlocks_.push_back({std::move(completion), std::move(failure), std::move(timeIssue)});
        return;
    }
    // The object key names the user's folder: without an active account and a sound id the
    // document would land in a folder shared by every such failure.
    auto& account = MNAccountService::sharedService();
    const auto user = account.currentUserInfo();
    if (account.accountStatus() != MNAccountStatusActive || !user || !isUsableUserID(user->uniqueID)) {
        if (failure) failure(backupError(MNBackupServiceErrorFailed));
        return;
    }
    setIsBackingUp(true);
    backupBlocks_.push_back({std::move(completion), std::move(failure), std::move(timeIssue)});

    // A backup whose settings rows could not be brought up to date would restore old settings.
    if (!DBInfo::saveAll()) {
        finishWithFailure(backupError(MNBackupServiceErrorFailed));
        return;
    }
    const std::uint64_t backup = ++backupGeneration_;
    copyStore(backup, user->uniqueID);
}

// The store is copied into memory on a worker, a few pages a turn of its handle, so that the main
// thread neither waits for the copy nor holds off its saves, which go into the copy while it is
// made. The live values are read on the main thread once the copy is known to be the store as
// it is then; the document is then written and hashed from the copy on a worker, and saves from
// then on are not in this backup.
void MNBackupService::copyStore(std::uint64_t backup, std::string uniqueID) {
    std::unique_ptr<Database::MemoryCopy> copy = beginStoreCopy();
    if (!copy) {
        finishWithFailure(backupError(MNBackupServiceErrorFailed));
        return;
    }
    // The credentials are made sure of while the store is copied and its document written.
    if (!backupUploader_) {
        setBackupUploader(std::make_shared<MNS3Uploader>());
        backupUploader_->prepare();
    }
    foundation::runInBackground(
        [copy = std::move(copy)]() mutable {
            copyGate().pass();
            while (copy->step(kCopyPagesPerTurn) == Database::MemoryCopy::Progress::Copying) {
            }
            return std::move(copy);
        },
        [this, backup, uniqueID = std::move(uniqueID)](std::unique_ptr<Database::MemoryCopy> copy) mutable {
            // Cancelled, stopped or replaced while the store was copied.
            if (backup != backupGeneration_ || !isBackingUp()) return;
            DatabaseHandle snapshot = copy->copy();
            if (!snapshot) {
                finishWithFailure(backupError(MNBackupServiceErrorFailed));
                return;
            }
            // Saved to since the copy was done: the live values now would not match its rows.
            if (copy->sourceWrittenSinceDone()) {
                copyStore(backup, std::move(uniqueID));
                return;
            }
            copy.reset();
            writeDocument(backup, std::move(snapshot), std::move(uniqueID));
        });
}

void MNBackupService::writeDocument(std::uint64_t backup, DatabaseHandle snapshot, std::string uniqueID) {
    foundation::runInBackground(
        [snapshot = std::move(snapshot), live = MNDataCodec::liveValues()]() mutable {
            documentGate().pass();
            PreparedDocument prepared;
            const auto version = Schema::readVersion(*snapshot);
            if (version.rowId >= 0 && version.version > 0) {
                UncarriedRecord uncarried;
                prepared.bytes = MNDataCodec::xmlEncodedDataOfDatabase(snapshot, nullptr, live, &uncarried);
                if (prepared.bytes.empty() && !uncarried.written.empty()) prepared.uncarried = std::move(uncarried);
            }
            snapshot.reset();
            if (!prepared.bytes.empty()) prepared.payloadHash = sigv4::hexSHA256(prepared.bytes);
            return prepared;
        },
        [this, backup, uniqueID = std::move(uniqueID)](PreparedDocument prepared) {
            // Cancelled, stopped or replaced while the document was written.
            if (backup != backupGeneration_ || !isBackingUp()) return;
            if (prepared.bytes.empty() && prepared.uncarried) {
                finishWithFailure(Error(MNBackupServiceErrorDomain, MNBackupServiceErrorDayBeyondRecordDays,
                                        {{"day", prepared.uncarried->day}, {"record", prepared.uncarried->toJSON()}}));
                return;
            }
            if (prepared.bytes.empty()) {
                finishWithFailure(backupError(MNBackupServiceErrorFailed));
                return;
            }
            uploadToS3(std::move(prepared), uniqueID);
        });
}

std::unique_ptr<Database::MemoryCopy> MNBackupService::beginStoreCopy() {
    DatabaseHandle live = MNDataStore::defaultStore().currentDB();
    if (!live || snapshotFails()) return nullptr;
    return live->beginCopyInMemory();
}

void MNBackupService::uploadToS3(PreparedDocument document, const std::string& uniqueID) {
    const std::string name = stringWithNewUUID();
    backupInfo_ = {{"file_size", document.bytes.size()}, {"name", name}};
    const std::string key = "users/" + uniqueID + "/backups/" + name + ".xml";
    if (!backupUploader_) setBackupUploader(std::make_shared<MNS3Uploader>());
    backupUploader_->upload(std::move(document.bytes), "application/xml", false, key, std::move(document.payloadHash));
}

bool MNBackupService::isCurrentUploader(const MNS3Uploader& uploader) const {
    return backupUploader_ && backupUploader_.get() == &uploader;
}

// The backup is over before any caller hears: a block that asks for a backup starts a new one
// rather than joining the one that just ended.
void MNBackupService::finishWithFailure(const Error& error) {
    auto callers = std::exchange(backupBlocks_, {});
    cleanupBackupResources();
    for (const auto& caller : callers)
        if (caller.failure) caller.failure(error);
}

void MNBackupService::finishWithSuccess() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDate(onlineLastBackupDateKey, foundation::Date::now());
    defaults.synchronize();
    auto callers = std::exchange(backupBlocks_, {});
    cleanupBackupResources();
    for (const auto& caller : callers)
        if (caller.completion) caller.completion();
}

void MNBackupService::finishWithTimeIssue() {
    auto callers = std::exchange(backupBlocks_, {});
    cleanupBackupResources();
    for (const auto& caller : callers)
        if (caller.timeIssue) caller.timeIssue();
}

void MNBackupService::s3UploaderDidFinish(MNS3Uploader& uploader) {
    if (!isCurrentUploader(uploader)) return;
    setPostBackupTask(postBackupInfo(
        backupInfo_,
        [this](const json& reply) {
            const json& response = mnjson::member(reply, "response");
            const json& status = mnjson::member(response, "status");
            const auto code = status.is_string() ? mnjson::wholeNumber(status) : mnjson::integer(status);
            if (code && *code == 200) {
                finishWithSuccess();
            } else {
                finishWithFailure(backupError(MNBackupServiceErrorFailed));
            }
        },
        [this](const Error& error) { finishWithFailure(error); }));
}

void MNBackupService::s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<Error>& error) {
    if (!isCurrentUploader(uploader)) return;
    finishWithFailure(error.value_or(backupError(MNBackupServiceErrorFailed)));
}

void MNBackupService::s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) {
    if (!isCurrentUploader(uploader)) return;
    finishWithTimeIssue();
}

std::shared_ptr<MNServiceTask> MNBackupService::postBackupInfo(const json& info, ReplyCompletion completion,
                                                               Failure failure) {
    const std::int64_t size = info.value("file_size", std::int64_t{0});
    const MNParameters fields{{"backup[item_file_size]", std::to_string(size)},
                              {"backup[name]", info.value("name", std::string())},
                              {"backup[device_name]", device::Device::current().name()}};
    return MNWebService::sharedService().post("backups.json", fields, {}, std::move(completion), std::move(failure));
}

void MNBackupService::cleanupBackupResources() {
    ++backupGeneration_;
    removeSnapshot();
    setBackupUploader(nullptr);
    backupInfo_ = nullptr;
    setPostBackupTask(nullptr);
    backupBlocks_.clear();
    setIsBackingUp(false);
}

void MNBackupService::cancelBackup() {
    if (isBackingUp()) cleanupBackupResources();
}

// ---- The automatic backup --------------------------------------------------------------------

void MNBackupService::autoBackup() {
    auto& account = MNAccountService::sharedService();
    switch (account.accountStatus()) {
    case MNAccountStatusLoggingIn: shouldAutoBackup_ = true; break;
    case MNAccountStatusNotStarted:
        shouldAutoBackup_ = true;
        account.login();
        break;
    case MNAccountStatusActive: {
        const auto user = account.currentUserInfo();
        if (user && user->companionStatus != 0) break;
        // Besides the clock, only a record the document cannot carry is the person's to mend: the
        // next automatic backup would fail the same way, so it is said until she answers it.
        backupOnCompletion([] { foundation::UserDefaults::standard().removeObjectForKey(kToldDayKey); },
                           [this](const Error& error) {
                               if (error.domain != MNBackupServiceErrorDomain ||
                                   error.code != MNBackupServiceErrorDayBeyondRecordDays)
                                   return;
                               const auto record = UncarriedRecordOfError(error);
                               if (!record) return;
                               foundation::RunLoop::main().post([this, record = *record] {
                                   ShowUncarriedRecordAlert("Backup Failed", "", record, UncarriedDoor::OnlineBackup,
                                                            [this] { autoBackup(); }, kToldDayKey);
                               });
                           },
                           [this] { foundation::RunLoop::main().post([this] { showTimeSkewedErrorAlert(); }); });
        break;
    }
    default: break;
    }
}

void MNBackupService::accountStatusChanged(const foundation::Notification& notification) {
    const json& info = notification.userInfo.json();
    const json& status = mnjson::member(info, "accountStatus");
    if (mnjson::integer(status) != std::optional<std::int64_t>(MNAccountStatusActive) || !shouldAutoBackup_) return;
    shouldAutoBackup_ = false;
    autoBackup();
}

void MNBackupService::showTimeSkewedErrorAlert() {
    using foundation::Localized;
    std::make_shared<ui::AlertView>(
        Localized("Backup Error"),
        Localized("Your backup could not be completed because your device's date is incorrect. Please go to your "
                  "device's Settings/General/Date&Time to correct your date and try again."),
        nullptr, std::string("OK"), std::vector<std::string>{})
        ->show();
}
