/*
 * Declares a screen that lets the user change a name and a photo and then save them with a profile
 * update. Edits stay in the members companionName_ and profileImage_ until then, beside the
 * record's other values, which travel with them. The name editor, the icon grid, the image picker
 * and the photo sheet each report back through a delegate interface that the class implements
 * itself, so their results all arrive as callbacks on this one object. The update request is kept
 * in a task holder, and the screen's own delegate is held weakly.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNEditProfileNameViewController.h"
#include "online/MNProfileIconViewController.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// Forward declarations are enough here because the class only stores these views in shared
// pointers and lends them out as raw ones. Code that calls their methods must include their
// headers.
class MNLoadingView;
class MNManagedImageView;
class MNOnlineProfileViewController;

// The method has an empty body, so a delegate overrides it only if it cares. The virtual base lets
// one class implement several such delegate interfaces and still hold a single ui::Object.
class MNOnlineProfileViewControllerDelegate : public virtual ui::Object {
public:
    virtual void profileViewControllerDidFinishUpdate(MNOnlineProfileViewController&) {}
};

// The name and photo under which the signed-in user shows in partner sharing. They are saved
// with the profile update, together with the record's other profile values sent back as they
// were; only a successful save replaces the account's current record.
class MNOnlineProfileViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::ActionSheetDelegate,
                                      public ui::ImagePickerControllerDelegate,
                                      public MNEditProfileNameViewControllerDelegate,
                                      public MNProfileIconViewControllerDelegate {
public:
    static constexpr int kPhotoSheetTag = 1000;
    static constexpr double kPhotoSide = 49;
    // JPEG quality of a chosen photo.
    static constexpr double kPhotoQuality = 0.5;

    explicit MNOnlineProfileViewController(std::string interfaceFile = "MNOnlineProfileViewController");
    ~MNOnlineProfileViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::string& companionName() const { return companionName_; }
    // Only stores the name; it neither refreshes the table nor sends anything.
    void setCompanionName(std::string name) { companionName_ = std::move(name); }
    const gfx::ImageRef& profileImage() const { return profileImage_; }
    // The reference is weak, so the result can be null and must be tested before use.
    MNOnlineProfileViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNOnlineProfileViewControllerDelegate> delegate) { delegate_ = delegate; }
    const std::shared_ptr<MNServiceTask>& updateTask() const { return updateTask_.get(); }
    void setUpdateTask(std::shared_ptr<MNServiceTask> task) { updateTask_.set(std::move(task)); }

    // These accessors lend raw pointers while ownership stays with the shared_ptr members. Those
    // members start out null, so the accessors return null until the members are filled.
    ui::TableView* tbView() const { return tbView_.get(); }
    MNLoadingView* progressView() const { return progressView_.get(); }
    MNManagedImageView* picImageView() const { return picImageView_.get(); }
    // The action sheet of the photo sources while it is up.
    ui::ActionSheet* photoSheet() const { return photoSheet_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void done();
    void updateUserProfile();
    nlohmann::json userInfoFromUI() const;
    void updateUIWithUserInfo();
    void validateRequiredFields();
    void addProfilePic();
    void cancelAllNetworkRequests();

    // Answers two for whatever section is asked about, so the row methods below have to deal with
    // rows 0 and 1. A further row needs this number and those methods changed together.
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void editProfileNameViewControllerDidFinish(MNEditProfileNameViewController& editor) override;
    void profileIconControllerDidSelectImage(MNProfileIconViewController& picker, const gfx::ImageRef& image) override;
    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;

private:
    void showImagePicker(ui::ImagePickerSourceType source);
    void showChosenImage(gfx::ImageRef image);
    void finishUpdate();

    std::string interfaceFile_;
    std::string companionName_;
    gfx::ImageRef profileImage_;
    // Carried from the record and sent back unchanged.
    std::string twitter_, pinterest_, instagram_, tumblr_, blog_, biography_;
    // Starts at 0 so that it has a defined value even when no record has been read into it.
    std::int32_t gender_ = 0;
    // Starts as an empty object because a default-made json value is null: untouched, this one is
    // written out as {} and not as null.
    nlohmann::json location_ = nlohmann::json::object();

    // Weak, so that an owner which keeps this screen and is also its delegate does not form a
    // cycle that keeps both alive.
    ui::Weak<MNOnlineProfileViewControllerDelegate> delegate_;
    MNServiceTaskHolder updateTask_;
    std::shared_ptr<ui::TableView> tbView_;
    std::shared_ptr<MNLoadingView> progressView_;
    std::shared_ptr<MNManagedImageView> picImageView_;
    std::shared_ptr<ui::ActionSheet> photoSheet_;
};
