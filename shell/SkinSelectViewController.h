#pragma once
// The skin screen: lists the skins; a tap makes the skin current at once and shows a large
// preview of it over the list for 4 s (or until its close button), during which the list and
// the navigation bar take no touches. Leaving the screen hands the bar colour to the
// application.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SkinSelectViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr double kPreviewDuration = 4.0;
    static constexpr double kStepDelay = 0.3;
    static constexpr double kPreviewWidth = 260, kPreviewHeight = 390;

    SkinSelectViewController();

    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<ui::ImageView> skinPreview() const { return skinPreview_; }
    std::shared_ptr<ui::Button> xButton() const { return xButton_; }
    const std::vector<std::string>& skins() const { return skins_; }
    long docCounter() const { return docCounter_; }
    long selectedIndex() const { return selectedIndex_; }
    const std::string& oldSkin() const { return oldSkin_; }
    bool previewTimerRunning() const { return skinPreviewTimer_ != nullptr; }
    float selectedSkinRowY() const { return selectedSkinRowY_; }
    // The length of the top layout guide.
    float topOffset();

    // Preview steps.
    void closePreview();
    void displayPreview();
    void animateXButton();
    // Where the preview shows at its full size.
    ui::Rect previewFrame();
    void enableControlsAfterAnimation();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void reloadSkins();
    void startClosingPreview();
    void setControlsEnabled(bool enabled);

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> skinPreview_;
    std::shared_ptr<ui::Button> xButton_;
    std::vector<std::string> skins_;
    long docCounter_ = 0;
    long selectedIndex_ = -1;
    std::string oldSkin_;
    std::shared_ptr<foundation::Timer> skinPreviewTimer_;
    float selectedSkinRowY_ = 0;
};
