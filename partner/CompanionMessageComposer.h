#pragma once
// The composer at the bottom of the partner messages screen: the input that grows with its lines
// up to a largest height and then scrolls, the keyboard it moves up with, one square photo
// attached from the library or the camera (cropped, kept in three sizes, uploaded privately), and
// the post with the cover that takes every touch while it runs. A failed post gives the text back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "community/PhotoAttachment.h"
#include "online/MNCompanionMessage.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MNRoundedRectView;

class CompanionMessageComposer : public ui::TextViewDelegate,
                                 public ui::ActionSheetDelegate,
                                 public PhotoAttachment {
public:
    static constexpr int kPhotoSheetTag = 400;
    static constexpr double kMaximumInputHeight = 150;
    // The input's text, and the label that names it.
    static constexpr double kInputFontSize = 15;
    static constexpr const char* kInputLabel = "Write a message";
    static constexpr const char* kAddButtonLabel = "Add photo";
    static constexpr const char* kRemovePhotoLabel = "Remove photo";

    // What the composer asks of the screen it stands on.
    struct Host {
        // A picker or cropper closing over the screen does not refresh it.
        std::function<void()> skipNextUpdate;
        std::function<std::string()> signedInUserID;
        // The server took the post.
        std::function<void(const MNCompanionMessage&)> posted;
        std::function<void()> showServiceError;
        std::function<void()> showTimeSkewedError;
    };

    // screen: presents the pickers and holds the posting cover.
    CompanionMessageComposer(ui::ViewController& screen, Host host);
    ~CompanionMessageComposer() override;

    // Builds the composer at the bottom of `content`; `list` is kept above it.
    void build(const std::shared_ptr<ui::View>& content, const std::shared_ptr<ui::TableView>& list);
    // The screen's bottom safe-area inset, which the keyboard covers anyway.
    void setBottomInset(double inset) { bottomInset_ = inset; }
    // The post and the upload stop; their cover goes, the text and the photo stay.
    void cancel();

    ui::View* inputViewContainer() const { return inputViewContainer_.get(); }
    ui::TextView* inputView() const { return inputView_.get(); }
    MNRoundedRectView* backgroundButton() const { return backgroundButton_.get(); }
    ui::View* postingView() const { return postingView_.get(); }
    ui::View* postingInnerView() const { return postingInnerView_.get(); }
    ui::View* takenPicView() const { return takenPicView_.get(); }
    ui::ImageView* takenPicImageView() const { return takenPicImageView_.get(); }
    ui::Button* addButton() const { return addButton_.get(); }
    const std::shared_ptr<MNServiceTask>& addMessageTask() const { return addMessageTask_.get(); }
    void setAddMessageTask(std::shared_ptr<MNServiceTask> task) { addMessageTask_.set(std::move(task)); }
    double keyboardHeight() const { return keyboardHeight_; }
    double viewBottomInset() const { return bottomInset_; }

    void keyboardWillShow(const foundation::Notification& notification);
    void keyboardWillHide(const foundation::Notification& notification);
    double inputContentSizeHeight() const;
    void layoutInputArea();
    void resizeInputAreaAccordingly();
    void updateInputViewScrollEnabled();
    void temporarilyUpdateInputContent();
    void showOptions();
    void loadPhotoLibrary();
    void loadCamera();
    void showTakenPic();
    void removePic();
    void postMessage();
    void uploadAttachedPicture();
    void postMessageWithMediaInfo(const nlohmann::json& mediaInfo);

    bool shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void willDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;

protected:
    void photoPanelWillClose() override;
    void photoPicked(const ui::ImagePickerInfo& info) override;
    void photoCropped(ImageCropper& cropper, const gfx::ImageRef& image) override;
    void photoCropCancelled(ImageCropper& cropper) override;
    void photoUploaded(MNMediaItemUploader& uploader, const nlohmann::json& info) override;
    void photoUploadFailed(MNMediaItemUploader& uploader, bool timeIssue) override;

private:
    // A photo upload that failed: the composer comes back and `alert` says why.
    void endFailedUpload(MNMediaItemUploader& uploader, const std::function<void()>& alert);
    void observeKeyboard();
    void stopObservingKeyboard();
    void removePostingView();

    ui::ViewController& screen_;
    Host host_;
    std::shared_ptr<ui::View> content_;
    ui::Weak<ui::TableView> list_;

    std::shared_ptr<ui::View> inputViewContainer_;
    std::shared_ptr<ui::TextView> inputView_;
    std::shared_ptr<ui::Label> placeholderLabel_;
    std::shared_ptr<MNRoundedRectView> backgroundButton_;
    std::shared_ptr<ui::View> postingView_;
    std::shared_ptr<ui::View> postingInnerView_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::View> takenPicView_;
    std::shared_ptr<ui::ImageView> takenPicImageView_;
    std::shared_ptr<ui::Button> removePicButton_;
    std::shared_ptr<ui::Button> addButton_;

    MNServiceTaskHolder addMessageTask_;
    // The text a post sends, as it was when the post began.
    std::string postingText_;
    double keyboardHeight_ = 0;
    double bottomInset_ = 0;
    foundation::ObserverToken keyboardShowObserver_, keyboardHideObserver_;
};
