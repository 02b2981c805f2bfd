/*
 * Lets the user write a post, answer, tip comment or suggestion, attach one photo and send it.
 * postItem checks the input and locks the screen; a photo is uploaded first, and its media info
 * then goes into the one request that fits the mode. Success leaves the screen, while failure
 * unlocks it for another try. storedPhotoInfo_ and storedPhotoUser_ describe an uploaded photo
 * that no item owns yet: it is reused by a retry, deleted when the photo changes or the screen is
 * left, and handed over on success. Callbacks hold the screen weakly, since they may arrive after
 * it is gone.
 */
#include "community/MNAddPostViewController.h"

#include <algorithm>

#include "community/MNSocialService.h"
#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "views/MNLoadingView.h"
#include "views/MNRoundedRectView.h"

namespace {

// The frames of the screen's layout on a 375-point-wide screen; the code moves them as the
// keyboard and the screen height ask.
constexpr ui::Rect kSegmentFrame{10, 10, 355, 29};
// Starts 10 points below the segments (10 + 29 + 10 = 49) and ends at 121, 10 points above the
// photo strip.
constexpr ui::Rect kInputFrame{10, 49, 355, 72};
constexpr double kAddMediaHeight = 50;
constexpr ui::Rect kTakenPicFrame{0, 131, 375, 84};
constexpr ui::Rect kThumbnailFrame{10, 10, 64, 64};
constexpr ui::Rect kRemoveFrame{51, 0, 30, 30};

const ui::Color kBarColor = ui::Color::rgb(244, 244, 246);
const ui::Color kTint = ui::Color::rgb(0, 122, 255);

const char* const kDateMessage =
    "Your post could not be completed because your device's date is incorrect. Please go to your device's "
    "Settings/General/Date&Time to correct your date and try again.";

// Small line drawings for the photo choices.
gfx::ImageRef libraryIcon() {
    return gfx::Image::draw({24, 20}, ui::Screen::scale(), [](gfx::DrawingContext& ctx) {
        ctx.setStrokeColor(kTint);
        ctx.setLineWidth(1.5);
        ctx.strokeRect({1, 1, 22, 18});
        ctx.setFillColor(kTint);
        ctx.fillEllipse({5, 4, 5, 5});
        // One filled zigzag with two peaks, closed along the bottom edge of the frame.
        ctx.beginPath();
        ctx.moveTo({2, 18});
        ctx.lineTo({9, 10});
        ctx.lineTo({13, 14});
        ctx.lineTo({17, 8});
        ctx.lineTo({22, 18});
        ctx.closePath();
        ctx.fillPath();
    });
}

gfx::ImageRef cameraIcon() {
    return gfx::Image::draw({26, 20}, ui::Screen::scale(), [](gfx::DrawingContext& ctx) {
        ctx.setStrokeColor(kTint);
        ctx.setLineWidth(1.5);
        ctx.strokeRect({1, 5, 24, 14});
        ctx.strokeRect({8, 1, 10, 4});
        ctx.strokeEllipse({8, 7, 10, 10});
    });
}

gfx::ImageRef removeIcon() {
    return gfx::Image::draw({22, 22}, ui::Screen::scale(), [](gfx::DrawingContext& ctx) {
        // A dark, slightly transparent disc keeps the white cross visible on a bright photo.
        ctx.setFillColor(ui::Color::white(0.15, 0.85));
        ctx.fillEllipse({1, 1, 20, 20});
        ctx.setStrokeColor(ui::Color::whiteColor());
        ctx.setLineWidth(2);
        ctx.beginPath();
        ctx.moveTo({7, 7});
        ctx.lineTo({15, 15});
        // The second moveTo starts a new line in the same path, so one stroke draws both arms of
        // the cross.
        ctx.moveTo({15, 7});
        ctx.lineTo({7, 15});
        ctx.strokePath();
    });
}

std::shared_ptr<ui::Button> choiceButton(const std::string& title, gfx::ImageRef icon) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(kTint);
    button->setImage(std::move(icon));
    button->titleLabel().setFont(ui::Font::systemFont(15));
    // Equal and opposite insets shift the title 8 points away from the icon without narrowing it.
    button->setTitleEdgeInsets({0, 8, 0, -8});
    return button;
}

} // namespace

MNAddPostViewController::MNAddPostViewController(std::string interfaceFile)
    : PhotoAttachment(static_cast<ui::ViewController&>(*this)), interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<MNAddPostViewController> weak(this);
    // The observers capture only a weak pointer, so they neither keep the screen alive nor touch
    // it once it is destroyed.
    backgroundObserver_ = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, [weak](const auto&) {
        if (auto* self = weak.get()) self->enterBackground();
    });
    keyboardShowObserver_ = center.addObserver(ui::KeyboardDidShowNotification, [weak](const foundation::Notification& n) {
        auto* self = weak.get();
        if (!self) return;
        // The content view already ends above the bottom safe area, which the keyboard covers as
        // well, so that part is taken off: a keyboard of 336 with an inset of 34 counts as 302.
        self->keyboardHeight_ = ui::Keyboard::frameFromJSON(n.userInfo[ui::KeyboardFrameEndKey]).height - self->viewBottomInset_;
        self->layoutUI();
    });
    keyboardHideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [weak](const auto&) {
        auto* self = weak.get();
        if (!self) return;
        self->keyboardHeight_ = 0;
        self->layoutUI();
    });
}

MNAddPostViewController::~MNAddPostViewController() {
    // Stops what runs without asking the storage to delete anything: this may run as the
    // process ends. Leaving the screen has removed an unused photo already.
    if (mediaUploader_) mediaUploader_->setDelegate(nullptr);
    mediaUploader_.reset();
    if (addPostForGroupTask_) addPostForGroupTask_->cancel();
}

// Keeps at most one request running: a new task cancels the one before it, and passing null only
// cancels.
void MNAddPostViewController::setAddPostForGroupTask(std::shared_ptr<MNServiceTask> task) {
    if (addPostForGroupTask_) addPostForGroupTask_->cancel();
    addPostForGroupTask_ = std::move(task);
}

void MNAddPostViewController::buildViews() {
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    contentSubview_->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(contentSubview_);

    // The order of the titles is what selectedPostType relies on when it maps the indexes 0, 1 and
    // 2.
    postTypeSegCtrlr_ = std::make_shared<ui::SegmentedControl>(kSegmentFrame, std::vector<std::string>{"Question", "Survey", "Tip"});
    postTypeSegCtrlr_->setSelectedSegmentIndex(0);
    postTypeSegCtrlr_->setTintColor(kTint);
    contentSubview_->addSubview(postTypeSegCtrlr_);

    inputBackgroundButton_ = std::make_shared<MNRoundedRectView>(kInputFrame);
    contentSubview_->addSubview(inputBackgroundButton_);
    // Created without a frame; viewDidLoad and layoutUI place it inside the rounded background.
    inputTextView_ = std::make_shared<ui::TextView>();
    inputTextView_->setFont(ui::Font::systemFont(16));
    inputTextView_->setBackgroundColor(ui::Color::clear());
    contentSubview_->addSubview(inputTextView_);

    const auto barLook = [](ui::View& bar) {
        bar.setBackgroundColor(kBarColor);
        auto hairline = std::make_shared<ui::View>(ui::Rect{0, 0, bar.bounds().width, 0.5});
        hairline->setBackgroundColor(ui::Color::white(0.78));
        // layoutUI widens the media bar to the screen, and the hairline has to follow.
        hairline->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        bar.addSubview(hairline);
    };
    addMediaView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 375, kAddMediaHeight});
    barLook(*addMediaView_);
    takePicView_ = choiceButton("Photo Library", libraryIcon());
    takePicView_->setFrame({10, 0, 170, kAddMediaHeight});
    takePicView_->addTarget(this, &MNAddPostViewController::loadPhotoLibrary, ui::ControlEvent::TouchUpInside);
    addMediaView_->addSubview(takePicView_);
    takeCameraView_ = choiceButton("Camera", cameraIcon());
    takeCameraView_->setFrame({190, 0, 140, kAddMediaHeight});
    takeCameraView_->addTarget(this, &MNAddPostViewController::loadCamera, ui::ControlEvent::TouchUpInside);
    addMediaView_->addSubview(takeCameraView_);
    // The lowest subview, under the photo and the text.
    contentSubview_->insertSubview(addMediaView_, 0);

    takenPicView_ = std::make_shared<ui::View>(kTakenPicFrame);
    // Taller than the emptied bar it stands on: the photo sits on one bar, not across its edge.
    barLook(*takenPicView_);
    // Stays hidden until useImage has a photo to show.
    takenPicView_->setHidden(true);
    takenPicImageView_ = std::make_shared<ui::ImageView>(kThumbnailFrame);
    takenPicImageView_->setContentMode(ui::ContentMode::AspectFill);
    takenPicView_->addSubview(takenPicImageView_);
    cancelButton_ = std::make_shared<ui::Button>(kRemoveFrame, ui::ButtonType::Custom);
    cancelButton_->setImage(removeIcon());
    cancelButton_->setAccessibilityLabel("Remove photo");
    cancelButton_->addTarget(this, &MNAddPostViewController::removePic, ui::ControlEvent::TouchUpInside);
    // Added after the thumbnail so that it lies on top: it covers x 51 to 81 and y 0 to 30, over
    // the thumbnail's top right corner at (74, 10).
    takenPicView_->addSubview(cancelButton_);
    contentSubview_->addSubview(takenPicView_);
}

// Moves the input up into the space of the hidden segments. Only y changes here; layoutUI keeps
// the background's y and works out the height from it.
void MNAddPostViewController::moveInputViewToTop() {
    ui::Rect frame = inputBackgroundButton_->frame();
    frame.y = 5;
    inputBackgroundButton_->setFrame(frame);
    ui::Rect text = inputTextView_->frame();
    text.y = 7;
    inputTextView_->setFrame(text);
}

void MNAddPostViewController::viewDidLoad() {
    // Comes first, as everything below works on these views.
    buildViews();
    setTitle(foundation::Localized("New Post"));
    if (addingAnswer_) {
        setTitle(foundation::Localized(postType_ == SurveyQuestion ? "Survey Answer" : "Answer"));
        addMediaView_->setHidden(false);
        // A suggestion is sent without media, so the photo choices are hidden.
        if (forSuggestion_) {
            setTitle(foundation::Localized("Suggestion"));
            addMediaView_->setHidden(true);
        }
    } else if (addingComment_) {
        setTitle(foundation::Localized("Tip Comment"));
    }
    // Two points in from the sides and four from the top and bottom, the same margins that
    // layoutUI uses.
    inputTextView_->setFrame(kInputFrame.inset(2, 4));
    if (addingAnswer_ || addingComment_) {
        postTypeSegCtrlr_->setHidden(true);
        moveInputViewToTop();
    }
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(foundation::Localized("Post"), ui::BarButtonItemStyle::Plain, this, &MNAddPostViewController::postItem));
    // Brings up the keyboard, whose notification then sets keyboardHeight_ and lays the screen out
    // again.
    inputTextView_->becomeFirstResponder();

    // On low screens the thumbnail shrinks from 64 to 50 and its strip from 84 to 64. The remove
    // button moves left by the same 14 points, 51 to 37, and so stays on the corner. layoutUI
    // reads these heights back from the frames, so they last.
    if (ui::Screen::bounds().height <= 480) {
        ui::Rect thumbnail = takenPicImageView_->frame();
        takenPicImageView_->setFrame({thumbnail.x, thumbnail.y, 50, 50});
        ui::Rect pic = takenPicView_->frame();
        takenPicView_->setFrame({pic.x, 141, pic.width, 64});
        ui::Rect remove = cancelButton_->frame();
        cancelButton_->setFrame({37, remove.y, remove.width, remove.height});
    }
    takenPicImageView_->setCornerRadius(4);
    takenPicImageView_->setClipsToBounds(true);

    // Presets come last because useImage shows its thumbnail in views that must exist by then.
    if (defaultImage_) useImage(defaultImage_);
    if (!defaultText_.empty()) inputTextView_->setText(defaultText_);
}

void MNAddPostViewController::viewDidAppear(bool) {
    // Takes the keyboard back after another screen, such as the photo picker or the cropper, has
    // covered this one.
    if (inputTextView_) inputTextView_->becomeFirstResponder();
}

void MNAddPostViewController::viewWillDisappear(bool) {
    auto* nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    // Still being on the stack means that the screen is only covered and will return; its requests
    // and its photo must then survive.
    const bool stays = std::any_of(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
    if (stays) return;
    cancelAllNetworkRequests();
    // After a successful post this does nothing, as succeeded has already given up the stored
    // photo.
    dropStoredPhoto();
}

void MNAddPostViewController::viewWillLayoutSubviews() {
    if (!contentSubview_) return;
    const ui::Rect bounds = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    contentSubview_->setFrame({0, safe.top, bounds.width, bounds.height - safe.bottom - safe.top});
    // Must be current before the next keyboard notification, which subtracts it.
    viewBottomInset_ = safe.bottom;
    layoutUI();
}

// Lays out from the bottom up. With a content height of 603 and a keyboard of 302, the media bar
// gets y = 603 - 302 - 50 = 251. The 84-point photo strip ends with it at 301 and so starts at
// 217, and the input from y = 49 ends at 207, 158 high. Runs on layout and on keyboard changes,
// and reads each view's present size from its frame.
void MNAddPostViewController::layoutUI() {
    if (!contentSubview_) return;
    const double width = view()->bounds().width;
    ui::Rect bar = addMediaView_->frame();
    addMediaView_->setFrame({bar.x, contentSubview_->bounds().height - keyboardHeight_ - bar.height, width, bar.height});
    bar = addMediaView_->frame();
    ui::Rect pic = takenPicView_->frame();
    takenPicView_->setFrame({pic.x, bar.maxY() - pic.height, pic.width, pic.height});
    ui::Rect input = inputBackgroundButton_->frame();
    // The strip's space is kept free even while it is hidden, so the input does not jump when a
    // photo is added or removed.
    const double inputBottom = takenPicView_->frame().y - 10;
    // Clamped, because a high keyboard on a low screen could leave less than nothing for the
    // input.
    inputBackgroundButton_->setFrame({input.x, input.y, input.width, std::max(0.0, inputBottom - input.y)});
    inputTextView_->setFrame(inputBackgroundButton_->frame().inset(2, 4));
}

// The first segment stands for two types, told apart by postTypesGroup_. Before the views exist it
// counts as the chosen one, and an index other than 0 or 1 gives Tip.
std::int32_t MNAddPostViewController::selectedPostType() const {
    const int index = postTypeSegCtrlr_ ? postTypeSegCtrlr_->selectedSegmentIndex() : 0;
    if (index == 1) return SurveyQuestion;
    if (index == 0) return postTypesGroup_ == 1 ? SurveyStyleQuestion : StandardQuestion;
    return Tip;
}

void MNAddPostViewController::postItem() {
    const std::string text = inputTextView_ ? inputTextView_->text() : std::string();
    // A photo alone is enough; only a missing text together with a missing photo is refused.
    if (text.empty() && !picTaken_) {
        std::string message = "Cannot add empty question";
        if (addingAnswer_)
            message = forSuggestion_ ? "Cannot add empty suggestion"
                      : postType_ == SurveyQuestion ? "Cannot add empty survey answer"
                                                    : "Cannot add empty answer";
        else if (addingComment_)
            message = "Cannot add empty tip comment";
        std::make_shared<ui::AlertView>("", foundation::Localized(message), nullptr, foundation::Localized("OK"),
                                        std::vector<std::string>{})
            ->show();
        return;
    }
    // A new post needs its group: without one nothing could be added, and a photo would be
    // stored for nothing.
    if (addingPost_ && !addingComment_ && !addingAnswer_ && groupId_.value_or("").empty()) {
        std::make_shared<ui::AlertView>("", foundation::Localized("Cannot add post without a group"), nullptr,
                                        foundation::Localized("OK"), std::vector<std::string>{})
            ->show();
        return;
    }
    MNShowLoadingView(loadingView_, *view());
    // Prevents a second send while one is running. sendingEnded takes back this and the loading
    // view.
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(false);
    view()->endEditing(true);
    // The request carries the media info, so it has to wait for the upload, whose result arrives
    // in photoUploaded or photoUploadFailed.
    if (picTaken_) uploadAttachedPicture();
    else addPostBasedOnTypeWithMediaInfo(std::nullopt);
}

void MNAddPostViewController::uploadAttachedPicture() {
    // The account is asked anew for each try, as a stored photo is reused only for the user it was
    // stored under.
    const auto user = MNAccountService::sharedService().currentUserInfo();
    const std::string userID = user ? user->uniqueID : std::string();
    // The unchanged photo was stored whole for a try that failed later: it serves again.
    if (storedPhotoInfo_ && storedPhotoUser_ == userID) {
        addPostBasedOnTypeWithMediaInfo(storedPhotoInfo_);
        return;
    }
    // A photo still stored at this point belongs to another user and would be lost track of once
    // the new upload replaces its info.
    dropStoredPhoto();
    uploadPhoto(userID, false);
}

void MNAddPostViewController::releaseUploaderLater() {
    // The uploader is still running its callback: let it go at the next turn.
    auto uploader = mediaUploader_;
    if (!uploader) return;
    ui::Weak<MNAddPostViewController> weak(this);
    // The captured pointer keeps the uploader alive until that turn, even if the screen goes
    // first. The comparison spares a newer uploader that has taken its place meanwhile.
    foundation::dispatchMain([weak, uploader] {
        auto* self = weak.get();
        if (self && self->mediaUploader_ == uploader) {
            self->mediaUploader_->setDelegate(nullptr);
            self->mediaUploader_.reset();
        }
    });
}

void MNAddPostViewController::photoUploaded(MNMediaItemUploader& uploader, const nlohmann::json& info) {
    // A late call from an uploader that has been replaced or dropped is ignored.
    if (&uploader != mediaUploader_.get()) return;
    // Remembered before the post is sent, so that a failed post can reuse the photo and leaving
    // the screen can delete it.
    storedPhotoInfo_ = info;
    storedPhotoUser_ = uploader.currentUserUniqueID();
    releaseUploaderLater();
    addPostBasedOnTypeWithMediaInfo(info);
}

void MNAddPostViewController::photoUploadFailed(MNMediaItemUploader& uploader, bool timeIssue) {
    if (&uploader != mediaUploader_.get()) return;
    releaseUploaderLater();
    // Unlocks the screen whatever the cause, before one of the three alerts explains it.
    sendingEnded();
    if (!timeIssue) {
        ShowNetworkFailureAlert();
        return;
    }
    // The date is blamed only when the internet can be reached.
    if (!IsInternetReachable()) {
        ShowAlert(foundation::Localized("Error"), foundation::Localized("No internet connection."));
        return;
    }
    std::make_shared<ui::AlertView>(foundation::Localized("Error"), foundation::Localized(kDateMessage), nullptr,
                                    foundation::Localized("OK"), std::vector<std::string>{})
        ->show();
}

void MNAddPostViewController::addPostBasedOnTypeWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo) {
    // addingPost_ is tested first and so wins over the other two modes.
    if (addingPost_) savePost(selectedPostType(), mediaInfo);
    else if (addingComment_) saveCommentWithMediaInfo(mediaInfo);
    else if (addingAnswer_) saveAnswerWithMediaInfo(mediaInfo);
}

// Both analytics clients get the general event, and the specific one as well unless `typeEvent` is
// null.
void MNAddPostViewController::logSaveEvents(const char* typeEvent) {
    for (auto* client : {&analytics::AnalyticsClient::first(), &analytics::AnalyticsClient::second()}) {
        client->logEvent("add_genericpost");
        if (typeEvent) client->logEvent(typeEvent);
    }
}

void MNAddPostViewController::savePost(std::int32_t type, const std::optional<nlohmann::json>& mediaInfo) {
    // Indexed by the post type's numeric value, so the order must match those values. A type
    // outside 0 to 3 logs only the general event.
    static const char* const kEvents[] = {"add_standardquestion", "add_surveyquestion", "add_tip", "add_surveystylequestion"};
    logSaveEvents(type >= 0 && type <= 3 ? kEvents[type] : nullptr);
    ui::Weak<MNAddPostViewController> weak(this);
    setAddPostForGroupTask(MNSocialService::sharedService().addPostForGroupID(
        groupId_.value_or(""), inputTextView_->text(), type, mediaInfo,
        [weak](const MNPost&) {
            if (auto* self = weak.get()) self->succeeded();
        },
        [weak](const foundation::Error& error) {
            if (auto* self = weak.get()) self->failed(error);
        }));
}

void MNAddPostViewController::saveCommentWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo) {
    logSaveEvents("add_tip_comment");
    ui::Weak<MNAddPostViewController> weak(this);
    setAddPostForGroupTask(MNSocialService::sharedService().addCommentForPostWithID(
        postID_, inputTextView_->text(), mediaInfo,
        [weak](const auto&) {
            if (auto* self = weak.get()) self->succeeded();
        },
        [weak](const foundation::Error& error) {
            if (auto* self = weak.get()) self->failed(error);
        }));
}

void MNAddPostViewController::saveAnswerWithMediaInfo(const std::optional<nlohmann::json>& mediaInfo) {
    logSaveEvents(forSuggestion_ ? nullptr : "add_surveyanswer");
    ui::Weak<MNAddPostViewController> weak(this);
    // Takes any result type, because only the fact of success matters; that lets both requests
    // below share it.
    auto done = [weak](const auto&) {
        if (auto* self = weak.get()) self->succeeded();
    };
    auto failure = [weak](const foundation::Error& error) {
        if (auto* self = weak.get()) self->failed(error);
    };
    // A suggestion belongs to no post and takes no media, so postID_ and mediaInfo are left out.
    if (forSuggestion_)
        setAddPostForGroupTask(MNSocialService::sharedService().addSuggestion(inputTextView_->text(), done, failure));
    else
        setAddPostForGroupTask(
            MNSocialService::sharedService().addAnswerForPostWithID(postID_, inputTextView_->text(), mediaInfo, done, failure));
}

void MNAddPostViewController::succeeded() {
    // Cleared before the screen is popped, so that viewWillDisappear finds no request to cancel.
    addPostForGroupTask_.reset();
    // The stored photo now belongs to the item.
    storedPhotoInfo_.reset();
    auto* nav = navigationController();
    if (!nav) return;
    // A new post returns to popTo_ while that screen exists; everything else goes back a single
    // screen.
    if (addingPost_ && popTo_.get()) nav->popToViewController(popTo_.get(), true);
    else nav->popViewController(true);
}

// Keeps the text, the photo and storedPhotoInfo_, so that the next try can skip the upload.
void MNAddPostViewController::failed(const foundation::Error&) {
    addPostForGroupTask_.reset();
    sendingEnded();
    ShowNetworkFailureAlert();
}

void MNAddPostViewController::sendingEnded() {
    // The loading view may not exist yet, as enterBackground comes here even when nothing was ever
    // sent.
    if (loadingView_) loadingView_->removeFromSuperview();
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
}

// Photos.

void MNAddPostViewController::loadPhotoLibrary() { pickPhoto(ui::ImagePickerSourceType::PhotoLibrary); }
void MNAddPostViewController::loadCamera() { pickPhoto(ui::ImagePickerSourceType::Camera); }

void MNAddPostViewController::photoPicked(const ui::ImagePickerInfo& info) {
    // Some picks bring the image itself. The others bring only a reference, and the photo library
    // has to be asked for the image.
    if (info.originalImage) {
        cropPhoto(info.originalImage);
        return;
    }
    MNShowLoadingView(loadingPhotoView_, *contentSubview_);
    getPhotoUsingPhImageManager(info.referenceURL);
}

void MNAddPostViewController::getPhotoUsingPhImageManager(const std::string& referenceURL) {
    // Zero stands for no request. A new pick replaces the one still loading.
    if (imageRequestID_ != 0) ui::PhotoLibrary::cancelImageRequest(imageRequestID_);
    ui::Weak<MNAddPostViewController> weak(this);
    // Asks for 1280 × 1280, matching the square the cropper fits a photo into.
    imageRequestID_ = ui::PhotoLibrary::requestImage(referenceURL, {1280, 1280}, [weak](const ui::PhotoRequestResult& result) {
        if (auto* self = weak.get()) self->showPhotoResult(result);
    });
}

void MNAddPostViewController::showPhotoResult(const ui::PhotoRequestResult& result) {
    // An outdated result must leave the loading view alone, as that now belongs to the newer
    // request.
    if (result.cancelled || result.requestID != imageRequestID_) return;
    if (loadingPhotoView_) loadingPhotoView_->removeFromSuperview();
    imageRequestID_ = 0;
    if (result.image) cropPhoto(result.image);
    else ShowAlert(foundation::Localized("Error"), foundation::Localized("There was a problem loading the photo."));
}

void MNAddPostViewController::photoCropped(ImageCropper&, const gfx::ImageRef& image) {
    // Done before dismissing, so the thumbnail is in place when the cropper slides away. A null
    // crop changes nothing.
    useImage(image);
    dismissViewController(true);
}

void MNAddPostViewController::photoCropCancelled(ImageCropper&) {
    // The photo shown stays as it was; what was picked is dropped.
    if (!takenPicView_ || takenPicView_->isHidden()) picTaken_.reset();
    dismissViewController(true);
}

void MNAddPostViewController::useImage(const gfx::ImageRef& image) {
    if (!image) return;
    // Compares the image pointers: a different photo makes the stored upload useless, while the
    // same one may still serve a retry.
    if (image != picTaken_) dropStoredPhoto();
    setPhoto(image);
    // Before the views are built there is no thumbnail to update.
    if (!takenPicView_) return;
    takenPicImageView_->setImage(image196x196_);
    // The photo strip and the two choice buttons take turns; removePic swaps them back.
    takenPicView_->setHidden(false);
    takePicView_->setHidden(true);
    takeCameraView_->setHidden(true);
}

void MNAddPostViewController::removePic() {
    // Deletes a finished upload too, so that no unowned photo stays in the storage.
    dropStoredPhoto();
    takenPicView_->setHidden(true);
    takePicView_->setHidden(false);
    takeCameraView_->setHidden(false);
    takenPicImageView_->setImage(nullptr);
    picTaken_.reset();
}

// Deletes the uploaded photo that no item owns, under the user who stored it, and forgets it so
// that a second call does nothing. succeeded clears the info without coming here, which is how a
// posted photo is kept.
void MNAddPostViewController::dropStoredPhoto() {
    if (!storedPhotoInfo_) return;
    MNMediaItemUploader::removeStoredParts(storedPhotoUser_, storedPhotoInfo_->value("name", ""));
    storedPhotoInfo_.reset();
}

// Ends the upload, the post request and the photo request. A photo already stored is left to the
// caller: viewWillDisappear deletes it, enterBackground keeps it for the next try.
void MNAddPostViewController::cancelAllNetworkRequests() {
    setMediaUploader(nullptr);
    setAddPostForGroupTask(nullptr);
    if (imageRequestID_ != 0) {
        ui::PhotoLibrary::cancelImageRequest(imageRequestID_);
        imageRequestID_ = 0;
    }
}

void MNAddPostViewController::enterBackground() {
    cancelAllNetworkRequests();
    // Nothing runs any more: the user may post again, with the text and the photo kept.
    if (loadingPhotoView_) loadingPhotoView_->removeFromSuperview();
    sendingEnded();
}
