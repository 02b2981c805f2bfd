#include "shell/InterruptedWork.h"

#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "model/MNDataCodec.h"
#include "online/MNBackupService.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEmailBackupCopyPattern = R"(backup-\d+-\d+\.sqlite)";
constexpr const char* kSqliteSideFiles = "(-journal|-wal|-shm)?";

std::string escaped(const std::string& name) { return std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// Removes what in `folder` (not below it) has a name `pattern` matches whole.
void removeMatching(const fs::path& folder, const std::string& pattern) {
    const std::regex name(pattern);
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (std::regex_match(it->path().filename().string(), name)) found.push_back(it->path());
    for (const auto& path : found) {
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(path, ignored))) fs::remove_all(path, ignored);
        else fs::remove(path, ignored);
    }
}

// Removes the regular files in `folder` (not below it) whose names `pattern` matches whole; a
// folder that is a link, and links in it, are left alone: what they point at is not ours.
void removeOwnFiles(const fs::path& folder, const std::string& pattern) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    const std::regex name(pattern);
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && !it->is_symlink(kind) && std::regex_match(it->path().filename().string(), name))
            found.push_back(it->path());
    }
    for (const auto& path : found) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

} // namespace

fs::path EmailBackupCopyPath() {
    static std::atomic<unsigned> made{0};
    return foundation::Folders::temporary() /
           ("backup-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".sqlite");
}

void ClearWhatInterruptedWorkLeft() {
    const fs::path data = foundation::Folders::data(), documents = foundation::Folders::documents(),
                   temporary = foundation::Folders::temporary();
    if (data.empty()) return;
    // Files replaced through writeFileAtomically, anywhere in the folder but the picture library,
    // which holds the person's own files.
    std::error_code ec;
    std::vector<fs::path> halfWritten;
    for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        if (it.depth() == 0 && it->path().filename() == "Pictures") {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code kind;
        if (it->is_regular_file(kind) && foundation::namesAnInterruptedWrite(it->path().filename().string()))
            halfWritten.push_back(it->path());
    }
    for (const auto& path : halfWritten) fs::remove(path, ec);

    const std::string restoreDocument = escaped(MNBackupService::restoreDocumentPath().filename().string());
    const struct {
        const fs::path& folder;
        std::string pattern;
    } scratch[] = {
        // A cloud restore's downloaded document, whole or in part.
        {documents, restoreDocument + R"((\.partial-\d+)?)"},
        // The store's template copied in, and the partner's downloaded data.
        {documents, R"(.+\.sqlite\.partial)"},
        {documents, R"(\.datashare\.xml\.part)"},
        // Copies of the store for a backup by mail or online, and a restore's decoded document.
        {temporary, std::string(kEmailBackupCopyPattern) + kSqliteSideFiles},
        {temporary, escaped(MNBackupService::backupSnapshotPath().filename().string()) + kSqliteSideFiles},
        {temporary, escaped(MNDataCodec::RestoreFileName) + kSqliteSideFiles},
        // The partner's uploads, downloads, mailed messages read back, the TTC module's updates.
        {temporary, R"(datashare-\d+-\d+-\d+)"},
        {temporary, R"((download|message)-[A-Za-z0-9]{6})"},
        {temporary, R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})"},
        {temporary, R"(ttc_update-\d+\.zip)"},
    };
    for (const auto& [folder, pattern] : scratch) removeMatching(folder, pattern);
    // A message the composer was writing where the file system has no files without a name: a
    // whole copy of the records in an e-mail backup's.
    for (const char* folder : {"outbox", "drafts"})
        removeOwnFiles(data / folder, mail::ComposeViewController::kUnfinishedMessagePattern);
}
