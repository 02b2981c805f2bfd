// Install and update of the TTC module package.
#include <atomic>

#include "fertility/MNTtcService.h"
#include "fertility/TtcPackage.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSeams.h"

namespace fs = std::filesystem;

namespace {

// The update description: the object "service_desc.json" of the bucket "qvttc".
constexpr const char* kDescriptionObject = "qvttc/service_desc.json";

bool isWebAddress(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

} // namespace

std::string MNTtcService::ttc_base_path() { return TtcPackage::installedFolder().string(); }

std::string MNTtcService::ttc_html_path() { return (TtcPackage::installedFolder() / "ttc.html").string(); }

std::string MNTtcService::ttc_chart_html_path() { return (TtcPackage::installedFolder() / "ttc_chart.html").string(); }

std::string MNTtcService::ttc_chart_preview_html_path() {
    return (TtcPackage::installedFolder() / "ttc_chart_preview.html").string();
}

std::string MNTtcService::ttc_app_base_path() { return TtcPackage::shippedFolder().string(); }

std::int64_t MNTtcService::getCurrentTTCJSVersion() { return TtcPackage::versionOfPackage(TtcPackage::installedFolder()); }

std::int64_t MNTtcService::getAppIncludedTTCJSVersion() { return TtcPackage::versionOfPackage(TtcPackage::shippedFolder()); }

void MNTtcService::copyTTCResourcesToDocumentsDirectoryIfNeeded() {
    // A package of a newer version that was downloaded stays until a shipped one overtakes it.
    // A package being unpacked right now is compared again before it goes in place.
    TtcPackage::installShippedPackageIfNewer();
}

void MNTtcService::setGetTTCJSUpdateTask(std::shared_ptr<MNServiceTask> task) {
    if (getUpdateTask_) getUpdateTask_->cancel();
    getUpdateTask_ = std::move(task);
}

void MNTtcService::setDownloadTTCJSUpdateTask(std::shared_ptr<MNServiceTask> task) {
    if (downloadTask_) downloadTask_->cancel();
    downloadTask_ = std::move(task);
}

void MNTtcService::setTTCJSUpdateFinishedHandlerForTesting(std::function<void(bool installed)> handler) {
    foundation::testseams::note("MNTtcService::setTTCJSUpdateFinishedHandlerForTesting", handler != nullptr);
    updateFinished_ = std::move(handler);
}

void MNTtcService::finishUpdate(bool installed) {
    if (updateFinished_) updateFinished_(installed);
}

void MNTtcService::getTTCJSUpdate() {
    auto configuration = MNWebService::sharedService().configuration();
    if (!configuration || configuration->storageHost().empty()) return;
    const std::string address = configuration->storageHost() + kDescriptionObject;
    setGetTTCJSUpdateTask(MNWebService::sharedService().getWithURL(
        address,
        [this](const nlohmann::json& reply) {
            // A description without the expected members asks for nothing.
            if (!reply.is_object()) return;
            auto description = reply.find("ttcjs_service_description");
            if (description == reply.end() || !description->is_object()) return;
            auto version = description->find("version");
            auto url = description->find("url");
            auto sha256 = description->find("sha256");
            if (version == description->end() || !version->is_number_integer() ||
                (version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX))
                return;
            if (url == description->end() || !url->is_string()) return;
            const std::int64_t published = version->get<std::int64_t>();
            if (getCurrentTTCJSVersion() >= published) return;
            // No digest, no install: the archive is code the module page will run.
            const std::string digest = sha256 != description->end() && sha256->is_string() ? sha256->get<std::string>() : "";
            downloadTTCJSUpdate(url->get<std::string>(), published, digest);
        },
        [](const foundation::Error&) {}));
}

void MNTtcService::downloadTTCJSUpdate(const std::string& url, std::int64_t version, const std::string& sha256) {
    if (!isWebAddress(url) || !TtcPackage::isDigestText(sha256) || installingUpdate_) return;
    setDownloadTTCJSUpdateTask(MNWebService::sharedService().downloadTaskWithURL(
        url,
        [this, version, sha256](const fs::path& location) {
            // The downloaded file goes away when this returns: keep it under a name of ours.
            static std::atomic<unsigned> counter{0};
            const fs::path archive = foundation::Folders::temporary() / ("ttc_update-" + std::to_string(++counter) + ".zip");
            std::error_code ec;
            fs::rename(location, archive, ec);
            if (ec) {
                finishUpdate(false);
                return;
            }
            installingUpdate_ = true;
            foundation::runInBackground(
                [archive, version, sha256] {
                    const bool prepared = TtcPackage::prepareUpdate(archive, version, sha256);
                    std::error_code ignored;
                    fs::remove(archive, ignored);
                    return prepared;
                },
                // The swap happens on the main loop, where the pages are loaded from the folder.
                [this, version](bool prepared) {
                    const bool installed = prepared && TtcPackage::swapInUpdate(version);
                    installingUpdate_ = false;
                    finishUpdate(installed);
                });
        },
        [this](const foundation::Error&) { finishUpdate(false); }, TtcPackage::MaxArchiveBytes));
}
