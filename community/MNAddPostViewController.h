#pragma once
// The community composer: a text, optionally a photo (stored in three sizes first) and, for a
// new post, a post type; it sends the item and returns to the screen that opened it. It also
// knows tip comments, answers and suggestions.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "community/PhotoAttachment.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MNLoadingView;
class MNRoundedRectView;

class MNAddPostViewController : public ui::ViewController, public PhotoAttachment {
public:
    // The post types a new post is sent with.
    enum PostType : std::int32_t { StandardQuestion = 0, SurveyQuestion = 1, Tip = 2, SurveyStyleQuestion = 3 };

    explicit MNAddPostViewController(std::string interfaceFile = "MNAddPostViewController");
    ~MNAddPostViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // The mode, set before the screen loads: a new post, a tip comment or an answer (with
    // forSuggestion, a suggestion).
    bool isAddingPost() const { return addingPost_; }
    void setIsAddingPost(bool adding) { addingPost_ = adding; }
    bool isAddingComment() const { return addingComment_; }
    void setIsAddingComment(bool adding) { addingComment_ = adding; }
    bool isAddingAnswer() const { return addingAnswer_; }
    void setIsAddingAnswer(bool adding) { addingAnswer_ = adding; }
    bool forSuggestion() const { return forSuggestion_; }
    void setForSuggestion(bool on) { forSuggestion_ = on; }

    const std::optional<std::string>& groupId() const { return groupId_; }
    void setGroupId(std::optional<std::string> id) { groupId_ = std::move(id); }
    std::int32_t postTypesGroup() const { return postTypesGroup_; }
    void setPostTypesGroup(std::int32_t group) { postTypesGroup_ = group; }
    const std::string& postID() const { return postID_; }
    void setPostID(std::string id) { postID_ = std::move(id); }
    // In answer mode, the type of the post answered.
    std::int32_t postType() const { return postType_; }
    void setPostType(std::int32_t type) { postType_ = type; }
    const gfx::ImageRef& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::ImageRef image) { defaultImage_ = std::move(image); }
    const std::string& defaultText() const { return defaultText_; }
    void setDefaultText(std::string text) { defaultText_ = std::move(text); }
    // The screen to return to once a new post is added; this screen alone is popped without one.
    ui::ViewController* popToViewController() const { return popTo_.get(); }
    void setPopToViewController(ui::Weak<ui::ViewController> screen) { popTo_ = screen; }

    const std::shared_ptr<MNServiceTask>& addPostForGroupTask() const { return addPostForGroupTask_; }
    // Cancels the task it replaces.
    void setAddPostForGroupTask(std::shared_ptr<MNServiceTask> task);
    // The photo-library request in flight, 0 when none.
    ui::PhotoRequestID imageRequestID() const { return imageRequestID_; }
    double keyboardHeight() const { return keyboardHeight_; }
    double viewBottomInset() const { return viewBottomInset_; }

    // The views.
    ui::TextView* inputTextView() const { return inputTextView_.get(); }
    ui::SegmentedControl* postTypeSegCtrlr() const { return postTypeSegCtrlr_.get(); }
    MNRoundedRectView* inputBackgroundButton() const { return inputBackgroundButton_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::View* addMediaView() const { return addMediaView_.get(); }
    ui::Button* takePicView() const { return takePicView_.get(); }
    ui::Button* takeCameraView() const { return takeCameraView_.get(); }
    ui::View* takenPicView() const { return takenPicView_.get(); }
    ui::ImageView* takenPicImageView() const { return takenPicImageView_.get(); }
    ui::Button* cancelButton() const { return cancelButton_.get(); }
    MNLoadingView* loadingView() const { return loadingView_.get(); }
    MNLoadingView* loadingPhotoView() const { return loadingPhotoView_.get(); }
    // The thumbnail (the least composer's name for it).
    ui::ImageView* imageView() const { return takenPicImageView_.get(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void layoutUI();

    // "Post".
    void postItem();
    void loadPhotoLibrary();
    void loadCamera();
    void removePic();
    // Makes the image the post's photo, with its three copies and the thumbnail.
    void useImage(const gfx::ImageRef& image);
    std::int32_t selectedPostType() const;
    void addPostBasedOnTypeWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo);
    void savePost(std::int32_t type, const std::optional<nlohmann::json>& mediaInfo);
    void saveCommentWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo);
    void saveAnswerWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo);
    void uploadAttachedPicture();
    void getPhotoUsingPhImageManager(const std::string& referenceURL);
    void cancelAllNetworkRequests();

protected:
    void photoPicked(const ui::ImagePickerInfo& info) override;
    void photoCropped(ImageCropper& cropper, const gfx::ImageRef& image) override;
    void photoCropCancelled(ImageCropper& cropper) override;
    void photoUploaded(MNMediaItemUploader& uploader, const nlohmann::json& info) override;
    void photoUploadFailed(MNMediaItemUploader& uploader, bool timeIssue) override;

private:
    void buildViews();
    void moveInputViewToTop();
    void showPhotoResult(const ui::PhotoRequestResult& result);
    void sendingEnded();
    void releaseUploaderLater();
    // The stored set of the current photo, kept for a retry; deleted once it cannot be used.
    void dropStoredPhoto();
    void logSaveEvents(const char* typeEvent);
    void failed(const foundation::Error& error);
    void succeeded();
    void enterBackground();

    std::string interfaceFile_;
    bool addingPost_ = false;
    bool addingComment_ = false;
    bool addingAnswer_ = false;
    bool forSuggestion_ = false;
    std::optional<std::string> groupId_;
    std::int32_t postTypesGroup_ = 0;
    std::string postID_;
    std::int32_t postType_ = 0;
    gfx::ImageRef defaultImage_;
    std::string defaultText_;
    ui::Weak<ui::ViewController> popTo_;

    std::shared_ptr<MNServiceTask> addPostForGroupTask_;
    ui::PhotoRequestID imageRequestID_ = 0;
    double keyboardHeight_ = 0;
    double viewBottomInset_ = 0;
    // The media info of the photo stored for the current picTaken, and its owner's id.
    std::optional<nlohmann::json> storedPhotoInfo_;
    std::string storedPhotoUser_;

    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::SegmentedControl> postTypeSegCtrlr_;
    std::shared_ptr<MNRoundedRectView> inputBackgroundButton_;
    std::shared_ptr<ui::TextView> inputTextView_;
    std::shared_ptr<ui::View> addMediaView_;
    std::shared_ptr<ui::Button> takePicView_;
    std::shared_ptr<ui::Button> takeCameraView_;
    std::shared_ptr<ui::View> takenPicView_;
    std::shared_ptr<ui::ImageView> takenPicImageView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<MNLoadingView> loadingView_;
    std::shared_ptr<MNLoadingView> loadingPhotoView_;
    foundation::ObserverToken backgroundObserver_;
    foundation::ObserverToken keyboardShowObserver_;
    foundation::ObserverToken keyboardHideObserver_;
};
