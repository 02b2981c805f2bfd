/*
 * Runs the message input at the bottom of a screen: typed text, an optional photo, and posting.
 * build makes the views; keyboard notices and text changes lead to resizeInputAreaAccordingly,
 * where layoutInputArea sizes the input and the list above it. postMessage copies the text into
 * postingText_ and raises a cover; with a photo the upload comes first and its result feeds
 * postMessageWithMediaInfo, otherwise that is called directly. Success clears the input, failure
 * keeps the message for another try, and both take the cover down. Delayed work holds weak
 * pointers, so it does nothing once the composer is gone.
 */
#include "partner/CompanionMessageComposer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "online/MNDataShareService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Text.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "views/MNRoundedRectView.h"

using foundation::Localized;

namespace {

constexpr double kThumbnailSide = 60;
constexpr double kAddButtonSide = 34;
constexpr double kInputLeft = 52;
constexpr double kInputPadding = 5;

} // namespace

CompanionMessageComposer::CompanionMessageComposer(ui::ViewController& screen, Host host)
    : PhotoAttachment(screen), screen_(screen), host_(std::move(host)) {
    // Notices are taken from construction on, possibly before build; layoutInputArea and
    // updateInputViewScrollEnabled return early while there are no views.
    observeKeyboard();
}

// Works without build having run, as removePostingView checks for a null cover.
CompanionMessageComposer::~CompanionMessageComposer() {
    stopObservingKeyboard();
    cancel();
}

void CompanionMessageComposer::build(const std::shared_ptr<ui::View>& content, const std::shared_ptr<ui::TableView>& list) {
    content_ = content;
    list_ = list;
    const ui::Rect bounds = content->bounds();
    // The composer: the add button and the input on its rounded background.
    inputViewContainer_ = std::make_shared<ui::View>(ui::Rect{0, bounds.height - 40, bounds.width, 40});
    inputViewContainer_->setBackgroundColor(ui::Color::white(0.97));
    // Starts hidden, and build leaves it so.
    inputViewContainer_->setHidden(true);
    content->addSubview(inputViewContainer_);
    auto rule = std::make_shared<ui::View>(ui::Rect{0, 0, bounds.width, 0.5});
    rule->setBackgroundColor(ui::Color::white(0.78));
    rule->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    inputViewContainer_->addSubview(rule);

    addButton_ = std::make_shared<ui::Button>(ui::Rect{10, 3, kAddButtonSide, kAddButtonSide});
    if (auto picture = ui::Image::named("messages_add_photo")) addButton_->setImage(picture);
    else addButton_->setTitle("+");
    addButton_->setAccessibilityLabel(kAddButtonLabel);
    addButton_->addTarget(this, &CompanionMessageComposer::showOptions, ui::ControlEvent::TouchUpInside);
    inputViewContainer_->addSubview(addButton_);

    // At 320 wide this is 320 - 52 - 10 = 258 for the background; the text view inside starts at
    // 57 and is 248 wide.
    const double inputWidth = bounds.width - kInputLeft - 10;
    backgroundButton_ = std::make_shared<MNRoundedRectView>(ui::Rect{kInputLeft, 10, inputWidth, 20});
    backgroundButton_->setBackgroundColor(ui::Color::whiteColor());
    inputViewContainer_->addSubview(backgroundButton_);

    inputView_ = std::make_shared<ui::TextView>(ui::Rect{kInputLeft + kInputPadding, 10, inputWidth - 2 * kInputPadding, 20});
    inputView_->setFont(ui::Font::systemFont(kInputFontSize));
    inputView_->setBackgroundColor(ui::Color::clear());
    inputView_->setTextContainerInset({0, 0, 0, 0});
    // Scrolling stays off until updateInputViewScrollEnabled turns it on, a moment after the first
    // resize.
    inputView_->setScrollEnabled(false);
    inputView_->setAccessibilityLabel(kInputLabel);
    inputView_->setDelegate(this);
    inputViewContainer_->addSubview(inputView_);

    placeholderLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, inputWidth - 2 * kInputPadding, 20}, Localized(kInputLabel));
    placeholderLabel_->setFont(ui::Font::systemFont(kInputFontSize));
    placeholderLabel_->setTextColor(ui::Color::white(0.7));
    // Lets a tap on the placeholder reach the input it lies on, so that editing starts.
    placeholderLabel_->setUserInteractionEnabled(false);
    inputView_->addSubview(placeholderLabel_);

    // The thumbnail of an attached photo, placed inside the input when there is one.
    takenPicView_ = std::make_shared<ui::View>(ui::Rect{20, 0, kThumbnailSide, kThumbnailSide});
    takenPicImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 4, kThumbnailSide - 4, kThumbnailSide - 4});
    takenPicImageView_->setContentMode(ui::ContentMode::AspectFill);
    takenPicView_->addSubview(takenPicImageView_);
    removePicButton_ = std::make_shared<ui::Button>(ui::Rect{kThumbnailSide - 20, 0, 20, 20});
    if (auto picture = ui::Image::named("messages_remove_photo")) removePicButton_->setImage(picture);
    else removePicButton_->setTitle("x");
    removePicButton_->setAccessibilityLabel(kRemovePhotoLabel);
    removePicButton_->addTarget(this, &CompanionMessageComposer::removePic, ui::ControlEvent::TouchUpInside);
    takenPicView_->addSubview(removePicButton_);

    // The cover while a message is being posted: it takes every touch.
    postingView_ = std::make_shared<ui::View>(bounds);
    postingView_->setBackgroundColor(ui::Color::black().withAlpha(0.25));
    postingInnerView_ = std::make_shared<ui::View>(ui::Rect{(bounds.width - 120) / 2, 160, 120, 90});
    postingInnerView_->setBackgroundColor(ui::Color::black().withAlpha(0.7));
    postingInnerView_->setCornerRadius(10);
    postingInnerView_->setClipsToBounds(true);
    postingInnerView_->setUserInteractionEnabled(true);
    auto spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    spinner->sizeToFit();
    spinner->setCenter({60, 36});
    spinner->startAnimating();
    postingInnerView_->addSubview(spinner);
    progressLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 60, 120, 20}, Localized("Posting..."));
    progressLabel_->setTextColor(ui::Color::whiteColor());
    progressLabel_->setFont(ui::Font::boldSystemFont(14));
    progressLabel_->setTextAlignment(ui::TextAlignment::Center);
    postingInnerView_->addSubview(progressLabel_);
    postingView_->addSubview(postingInnerView_);
}

// Drops the upload and the post in progress and uncovers the screen. An upload result already
// queued on the main thread then no longer matches mediaUploader_ and is ignored. The typed text
// and the attached photo stay in the input.
void CompanionMessageComposer::cancel() {
    setMediaUploader(nullptr);
    addMessageTask_.set(nullptr);
    removePostingView();
}

void CompanionMessageComposer::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() != kPhotoSheetTag || buttonIndex == sheet.cancelButtonIndex()) return;
    // The titles are compared as plain literals, so they must match the ones showOptions passes;
    // translating them in one place alone would make both choices do nothing.
    const std::string title = sheet.buttonTitle(buttonIndex);
    if (title == "Add photo from camera roll") loadPhotoLibrary();
    else if (title == "Add photo from camera") loadCamera();
}

// On Cancel the keyboard observers are dropped here and taken up again in
// didDismissWithButtonIndex, so keyboard notices sent while the sheet closes do not move the input
// area.
void CompanionMessageComposer::willDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kPhotoSheetTag && buttonIndex == sheet.cancelButtonIndex()) stopObservingKeyboard();
}

void CompanionMessageComposer::didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kPhotoSheetTag && buttonIndex == sheet.cancelButtonIndex()) observeKeyboard();
}

// Calling this again replaces the two stored observers. The callbacks hold a weak pointer, so a
// notice that comes after the composer is gone does nothing.
void CompanionMessageComposer::observeKeyboard() {
    ui::Weak<CompanionMessageComposer> self(this);
    auto& center = foundation::NotificationCenter::defaultCenter();
    keyboardShowObserver_ = center.addObserver(ui::KeyboardWillShowNotification, [self](const auto& n) {
        if (auto* s = self.get()) s->keyboardWillShow(n);
    });
    keyboardHideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [self](const auto& n) {
        if (auto* s = self.get()) s->keyboardWillHide(n);
    });
}

void CompanionMessageComposer::stopObservingKeyboard() {
    keyboardShowObserver_.reset();
    keyboardHideObserver_.reset();
}

void CompanionMessageComposer::keyboardWillShow(const foundation::Notification& notification) {
    const nlohmann::json& info = notification.userInfo.json();
    const ui::Rect end = info.contains(ui::KeyboardFrameEndKey) ? ui::Keyboard::frameFromJSON(info[ui::KeyboardFrameEndKey])
                                                                : ui::Keyboard::frame();
    // The part of the keyboard that bottomInset_ already accounts for is not counted twice: an end
    // height of 250 with an inset of 50 lifts the input by 200. A keyboard lower than the inset
    // counts as 0.
    keyboardHeight_ = std::max(0.0, end.height - bottomInset_);
    // A notice without a numeric duration falls back to the keyboard's default one.
    const double duration =
        info.contains(ui::KeyboardAnimationDurationKey) && info[ui::KeyboardAnimationDurationKey].is_number()
            ? info[ui::KeyboardAnimationDurationKey].get<double>()
            : ui::Keyboard::kDuration;
    ui::Animation::begin("resizeInputView");
    ui::Animation::setDuration(duration);
    resizeInputAreaAccordingly();
    ui::Animation::commit();
}

void CompanionMessageComposer::keyboardWillHide(const foundation::Notification&) {
    keyboardHeight_ = 0;
    ui::Animation::begin("resizeInputView");
    resizeInputAreaAccordingly();
    ui::Animation::commit();
}

// A replacement that is exactly one line break sends the message; pasted text with breaks inside
// it counts as typing. Return on an empty input without a photo is refused, so no blank line gets
// in. When it does send, postMessage has copied the text before the break is added.
bool CompanionMessageComposer::shouldChangeText(ui::TextView& textView, ui::TextRange,
                                                         const std::string& replacement) {
    if (replacement == "\n") {
        if (!picTaken_ && textView.text().empty()) return false;
        postMessage();
        return true;
    }
    ui::Weak<CompanionMessageComposer> self(this);
    // The input still holds the old text while it asks for permission, so measuring has to wait
    // until the change is in.
    foundation::dispatchAfter(0.1, [self] {
        if (auto* s = self.get()) s->resizeInputAreaAccordingly();
    });
    return true;
}

// Measures the text itself at the width between the insets. With a photo attached the top inset is
// 66, so text 19.2 high gives 85.2, rounded up to 86 so that the last line is not cut. Before
// build it is 0.
double CompanionMessageComposer::inputContentSizeHeight() const {
    if (!inputView_) return 0;
    const ui::EdgeInsets inset = inputView_->textContainerInset();
    const double width = std::max(0.0, inputView_->bounds().width - inset.left - inset.right);
    gfx::TextStyle style;
    style.font = inputView_->font();
    // An empty input, or one ending in a line break, still has the line the caret stands on.
    std::string text = inputView_->text();
    if (text.empty() || text.back() == '\n') text += "X";
    const gfx::Size used = gfx::measureText(gfx::AttributedString(text), style, width, 0);
    return std::ceil(used.height + inset.top + inset.bottom);
}

void CompanionMessageComposer::layoutInputArea() {
    if (!inputViewContainer_) return;
    const ui::Rect content = content_->bounds();
    const double h = std::min(inputContentSizeHeight(), kMaximumInputHeight);
    ui::Rect container = inputViewContainer_->frame();
    container.width = content.width;
    container.height = h + 20;
    // The container sits on the keyboard's top edge, or on the bottom of the content when there is
    // none. With content 500 high, a keyboard of 200 and h of 40, it is 60 high and starts at 240.
    container.y = content.height - keyboardHeight_ - h - 20;
    inputViewContainer_->setFrame(container);
    ui::Rect input = inputView_->frame();
    input.width = std::max(0.0, content.width - kInputLeft - 10 - 2 * kInputPadding);
    input.y = 10;
    input.height = h;
    inputView_->setFrame(input);
    // The rounded background reaches a little beyond the text on both sides.
    backgroundButton_->setFrame({input.x - kInputPadding, input.y, input.width + 2 * kInputPadding, input.height});
    placeholderLabel_->setFrame({0, inputView_->textContainerInset().top, input.width, std::min(h, 20.0)});
    placeholderLabel_->setHidden(!inputView_->text().empty());
    // Placed from the container's bottom edge, so the button stays beside the last line as the
    // input grows: in a container 60 high its y is 18.
    addButton_->setFrame({10, container.height - 8 - kAddButtonSide, kAddButtonSide, kAddButtonSide});
    // Beyond the largest height the input scrolls; its last line stays in sight.
    const double overflow = inputView_->contentSize().height - h;
    if (overflow > 0 && inputView_->isScrollEnabled()) inputView_->setContentOffset({0, overflow});
    // The list ends where the container begins, so its last rows are not hidden behind the input
    // or the keyboard.
    if (auto* list = list_.get()) list->setFrame({0, 0, content.width, container.y});
}

// Layout happens at once, so inside the keyboard handlers it is part of their animation. The
// scrolling step waits 0.25 seconds, until the new size is in place.
void CompanionMessageComposer::resizeInputAreaAccordingly() {
    layoutInputArea();
    ui::Weak<CompanionMessageComposer> self(this);
    foundation::dispatchAfter(0.25, [self] {
        if (auto* s = self.get()) s->updateInputViewScrollEnabled();
    });
}

void CompanionMessageComposer::updateInputViewScrollEnabled() {
    // Does its work once: build turns scrolling off, the first call turns it on, and later calls
    // return here.
    if (!inputView_ || inputView_->isScrollEnabled()) return;
    inputView_->setScrollEnabled(true);
    ui::Weak<CompanionMessageComposer> self(this);
    foundation::dispatchAfter(0.1, [self] {
        if (auto* s = self.get()) s->temporarilyUpdateInputContent();
    });
}

// The text ends as it was. Setting a different one in between makes the second assignment a real
// change for the view to lay out. An empty input is left alone.
void CompanionMessageComposer::temporarilyUpdateInputContent() {
    if (!inputView_ || inputView_->text().empty()) return;
    const std::string text = inputView_->text();
    inputView_->setText(text + " ");
    inputView_->setText(text);
}

void CompanionMessageComposer::showOptions() {
    // Ends editing first, so the keyboard goes away before the sheet comes up.
    screen_.view()->endEditing(true);
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", ui::Weak<ui::ActionSheetDelegate>(this), Localized("Cancel"), std::nullopt,
        std::vector<std::string>{"Add photo from camera roll", "Add photo from camera"});
    // The delegate methods act on this tag alone, so another sheet with the same delegate is
    // ignored.
    sheet->setTag(kPhotoSheetTag);
    sheet->showInView(content_.get());
}

void CompanionMessageComposer::loadPhotoLibrary() { pickPhoto(ui::ImagePickerSourceType::PhotoLibrary); }

void CompanionMessageComposer::loadCamera() { pickPhoto(ui::ImagePickerSourceType::Camera); }

// The host may leave this callback unset, hence the check.
void CompanionMessageComposer::photoPanelWillClose() {
    if (host_.skipNextUpdate) host_.skipNextUpdate();
}

void CompanionMessageComposer::photoPicked(const ui::ImagePickerInfo& info) {
    // One photo at a time: the button stays disabled until cropping is cancelled or removePic
    // takes the photo out.
    addButton_->setEnabled(false);
    picTaken_ = info.originalImage;
    // picTaken_ holds the uncropped picture while the cropper is open; photoCropped then replaces
    // it with the result.
    cropPhoto(picTaken_);
}

void CompanionMessageComposer::photoCropped(ImageCropper& cropper, const gfx::ImageRef& image) {
    cropper.dismissViewController(true);
    // The cropped photo has to be set first, because showTakenPic reads picTaken_. The resize
    // comes after it as well, since the height depends on the inset that showTakenPic sets.
    setPhoto(image);
    showTakenPic();
    inputView_->becomeFirstResponder();
    temporarilyUpdateInputContent();
    resizeInputAreaAccordingly();
    // Brings the top strip of the input into sight, where the thumbnail sits.
    inputView_->scrollRectToVisible({0, 0, inputView_->bounds().width, 5}, false);
}

void CompanionMessageComposer::photoCropCancelled(ImageCropper& cropper) {
    cropper.dismissViewController(true);
    picTaken_ = nullptr;
    addButton_->setEnabled(true);
}

void CompanionMessageComposer::showTakenPic() {
    takenPicImageView_->setCornerRadius(4);
    takenPicImageView_->setClipsToBounds(true);
    takenPicImageView_->setImage(picTaken_);
    const ui::Rect thumbnail = takenPicView_->frame();
    // Text starts below the thumbnail: 60 high plus a gap of 6 gives a top inset of 66, which
    // inputContentSizeHeight adds to the height.
    inputView_->setTextContainerInset({thumbnail.height + 6, 0, 0, 0});
    takenPicView_->setFrame({20, 0, thumbnail.width, thumbnail.height});
    inputView_->addSubview(takenPicView_);
    placeholderLabel_->setHidden(true);
}

void CompanionMessageComposer::removePic() {
    takenPicImageView_->setImage(nullptr);
    setPhoto(nullptr);
    takenPicView_->removeFromSuperview();
    addButton_->setEnabled(true);
    // The inset goes back to 0 before the delayed resize, which would otherwise still reserve room
    // for the thumbnail. The text refresh follows 0.05 seconds after that resize.
    inputView_->setTextContainerInset({0, 0, 0, 0});
    ui::Weak<CompanionMessageComposer> self(this);
    foundation::dispatchAfter(0.25, [self] {
        if (auto* s = self.get()) s->resizeInputAreaAccordingly();
    });
    foundation::dispatchAfter(0.3, [self] {
        if (auto* s = self.get()) s->temporarilyUpdateInputContent();
    });
}

// Sends what the input holds, or does nothing before build or with neither text nor photo. The
// text is copied up front, so an edit made while the upload runs does not reach the message.
void CompanionMessageComposer::postMessage() {
    if (!inputView_ || (inputView_->text().empty() && !picTaken_)) return;
    postingText_ = inputView_->text();
    screen_.view()->endEditing(true);
    // The cover goes into the screen's view rather than into content_, so it takes content_'s
    // frame and not its bounds.
    postingView_->setFrame(content_->frame());
    screen_.view()->addSubview(postingView_);
    if (picTaken_) uploadAttachedPicture();
    else postMessageWithMediaInfo(nullptr);
}

void CompanionMessageComposer::uploadAttachedPicture() {
    // Without a signedInUserID callback the upload gets an empty user ID.
    uploadPhoto(host_.signedInUserID ? host_.signedInUserID() : std::string(), true);
}

// Moves to the main thread before touching views. The uploader's address serves for comparison
// alone and is not followed, so a late result of a cancelled or replaced upload is dropped even if
// that uploader no longer exists. info is copied, as the reference may not last until the block
// runs.
void CompanionMessageComposer::photoUploaded(MNMediaItemUploader& uploader, const nlohmann::json& info) {
    ui::Weak<CompanionMessageComposer> self(this);
    foundation::dispatchMain([self, from = &uploader, info] {
        auto* s = self.get();
        if (!s || s->mediaUploader_.get() != from) return;
        s->postMessageWithMediaInfo(info);
        s->setMediaUploader(nullptr);
    });
}

void CompanionMessageComposer::photoUploadFailed(MNMediaItemUploader& uploader, bool timeIssue) {
    endFailedUpload(uploader, timeIssue ? host_.showTimeSkewedError : host_.showServiceError);
}

// Ends a failed upload on the main thread, with the same check for a stale uploader as
// photoUploaded. The photo stays attached and the input takes the focus again, so the user can
// send once more. The alert is copied into the block and comes last, when the cover is already
// gone.
void CompanionMessageComposer::endFailedUpload(MNMediaItemUploader& uploader, const std::function<void()>& alert) {
    ui::Weak<CompanionMessageComposer> self(this);
    foundation::dispatchMain([self, from = &uploader, alert] {
        auto* s = self.get();
        if (!s || s->mediaUploader_.get() != from) return;
        s->setMediaUploader(nullptr);
        s->inputView_->becomeFirstResponder();
        s->removePostingView();
        if (alert) alert();
    });
}

void CompanionMessageComposer::postMessageWithMediaInfo(const nlohmann::json& mediaInfo) {
    ui::Weak<CompanionMessageComposer> self(this);
    // Either callback may run before postCompanionMessage returns. The flag, shared with both,
    // then keeps the finished task from being stored after the callback has already cleared
    // addMessageTask_.
    auto ended = std::make_shared<bool>(false);
    auto task = MNDataShareService::sharedService().postCompanionMessage(
        postingText_, mediaInfo,
        [self, ended](const MNCompanionMessage& message) {
            *ended = true;
            auto* s = self.get();
            if (!s) return;
            s->addMessageTask_.set(nullptr);
            s->inputView_->setText("");
            // removePic schedules the resize itself, so a direct resize is needed just for a
            // message without a photo.
            if (s->picTaken_) s->removePic();
            else s->resizeInputAreaAccordingly();
            s->removePostingView();
            // The host hears of the message last, with the input empty and the cover down.
            if (s->host_.posted) s->host_.posted(message);
        },
        [self, ended](const foundation::Error&) {
            *ended = true;
            auto* s = self.get();
            if (!s) return;
            s->addMessageTask_.set(nullptr);
            // The text as it was posted, without the line break of the return key.
            s->inputView_->setText(s->postingText_);
            // picTaken_ is not cleared on failure, so a second try uploads the photo again.
            s->inputView_->becomeFirstResponder();
            s->removePostingView();
            if (s->host_.showServiceError) s->host_.showServiceError();
        });
    if (!*ended) setAddMessageTask(std::move(task));
}

void CompanionMessageComposer::removePostingView() {
    if (postingView_) postingView_->removeFromSuperview();
}
