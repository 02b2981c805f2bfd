#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "online/MNServiceTaskHolder.h"
#include "platform/ui/MoviePlayer.h"
#include "platform/ui/ViewController.h"

// One item of the "TTCLearnMore" resource; each member may be empty.
struct TTCLearnMoreItem {
    std::string title;
    std::string description;
    std::string image;
};

// "Learn More": what TTC mode does, laid out from the "TTCLearnMore" resource, with the about
// video (its address fetched from the service) after the first item.
class TTCLearnMoreViewController : public ui::ViewController {
public:
    static constexpr const char* ResourceName = "TTCLearnMore.plist";

    // Reads the items of a resource file; a missing or unreadable file, or one that is not a
    // list, gives none, and entries that are not dictionaries are skipped.
    static std::vector<TTCLearnMoreItem> loadItems(const std::filesystem::path& file);

    TTCLearnMoreViewController();

    // The resource read when the view loads (the shipped one unless set first).
    const std::filesystem::path& resourceFile() const { return resourceFile_; }
    void setResourceFile(std::filesystem::path file) { resourceFile_ = std::move(file); }

    const std::shared_ptr<MNServiceTask>& fetchTask() const { return fetchTask_.get(); }
    void setFetchTask(std::shared_ptr<MNServiceTask> task) { fetchTask_.set(std::move(task)); }
    // The player after the first item; none while the page has no item.
    const std::shared_ptr<ui::MoviePlayer>& aboutTTCVideoPlayer() const { return aboutTTCVideoPlayer_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void fetchAboutVideoURL();

private:
    std::filesystem::path resourceFile_;
    MNServiceTaskHolder fetchTask_;
    std::shared_ptr<ui::MoviePlayer> aboutTTCVideoPlayer_;
};
