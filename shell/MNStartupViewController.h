#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// The launch screen, root of the window's navigation controller for the life of the process.
// 0.25 s after it appears it runs the launch stage once: it opens the database and the
// exercise catalogue, takes the road the launch URL asks for (plain, hand-over, community
// link, backup file), has the store migrated and made ready, and presents the main screens
// with the lock over them when the passcode is on.
class MNStartupViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    static constexpr double kInitStageDelay = 0.25;
    static constexpr int RestoreFromEmailAlertTag = 1001;

    // Which way a launch URL sends the stage.
    enum class Road { Plain, HandOver, Community, Backup };
    static Road roadForURL(const std::optional<std::string>& url);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    void initStage();
    void setTempAndWeightUnitDependingOnLanguage();
    // The store migrated off the main loop, then the main screens (or the error) on it.
    void initMigrationStage();
    void loadMainScreens();
    // The hand-over import and the restore of a backup file during the launch; true when the
    // store was replaced (and is open, migrated and ready).
    bool importFromLiteStage();
    bool restoreFromURL(const std::string& url);

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    // Whether the stage has ended: the main screens are up, or an error is shown.
    bool stageFinished() const { return finished_; }
    const std::shared_ptr<ui::View>& errorView() const { return errorView_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }

private:
    void showDatabaseError();
    void showExercisesError();
    void showError(const std::string& text);
    // Migrates and readies the store on the main thread when no replacement did, then loads
    // the main screens and runs `after`.
    void finishOnMainThread(bool storeReady, std::function<void()> after = {});

    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> errorView_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::optional<std::string> launchURL_;
    bool stageScheduled_ = false;
    bool finished_ = false;
};
