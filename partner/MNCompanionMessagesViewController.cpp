#include "partner/MNCompanionMessagesViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "partner/MNDataShareService.h"
#include "partner/MNRealTimeService.h"
#include "partner/MNStatusFullView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Text.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "views/AppServices.h"
#include "views/MNLoadingView.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"
#include "views/MNRoundedRectView.h"

using foundation::Localized;

namespace {

MNAccountService& account() { return MNAccountService::sharedService(); }
MNDataShareService& dataShare() { return MNDataShareService::sharedService(); }

constexpr const char* kLoadingCellIdentifier = "LoadingPreviousCell";
constexpr const char* kChatCellIdentifier = "ChatIdentifier";
constexpr const char* kChannelPrefix = "private-channel-user-";
constexpr double kThumbnailSide = 60;
constexpr double kAddButtonSide = 34;
constexpr double kInputLeft = 52;
constexpr double kInputPadding = 5;

ui::Color loadedColor() { return ui::Color::rgb(133, 155, 182); }
ui::Color idleColor() { return ui::Color::white(235 / 255.0); }

std::string rowKey(ui::IndexPath indexPath) {
    return std::to_string(indexPath.section) + "," + std::to_string(indexPath.row);
}

// An id as a number; 0 for none or anything that is not one.
long long idNumber(const std::optional<std::string>& id) {
    if (!id || id->empty() || id->find_first_not_of("0123456789") != std::string::npos || id->size() > 18) return 0;
    return std::atoll(id->c_str());
}

// Whether the delete sheet's button is the one that deletes.
bool isDeleteButton(ui::ActionSheet& sheet, int index) { return index == sheet.destructiveButtonIndex(); }

} // namespace

MNCompanionMessagesViewController::MNCompanionMessagesViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    observeKeyboard();
    ui::Weak<MNCompanionMessagesViewController> self(this);
    auto& center = foundation::NotificationCenter::defaultCenter();
    backgroundObserver_ = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, [self](const auto&) {
        if (auto* s = self.get()) s->didEnterBackground();
    });
    statusObserver_ = center.addObserver(MNAccountStatusChangedNotification, [self](const auto&) {
        if (auto* s = self.get()) s->updateUIWithUserState();
    });
    receivedObserver_ = center.addObserver(MNCompanionMessageReceivedNotification, [self](const auto&) {
        if (auto* s = self.get()) s->companionMessageReceived();
    });
}

MNCompanionMessagesViewController::~MNCompanionMessagesViewController() {
    stopObservingKeyboard();
    backgroundObserver_.reset();
    statusObserver_.reset();
    receivedObserver_.reset();
    // The channel is left by "Home" and the background. At the process's end the realtime
    // service may already be gone, so it is not touched here; an event that still reaches
    // this screen's binding finds nobody.
    cancelAllNetworkRequests();
    if (partnerLoginFlow_) partnerLoginFlow_->cancel();
}

// ---- Views -------------------------------------------------------------------------------------

void MNCompanionMessagesViewController::loadView() {
    ui::ViewController::loadView();
    auto root = view();
    const ui::Rect bounds = root->bounds();
    root->setBackgroundColor(idleColor());

    contentSubview_ = std::make_shared<ui::View>(bounds);
    contentSubview_->setBackgroundColor(ui::Color::clear());
    root->addSubview(contentSubview_);

    tbView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, bounds.width, bounds.height});
    tbView_->setBackgroundColor(ui::Color::clear());
    tbView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tbView_->setDataSource(this);
    tbView_->setDelegate(this);
    contentSubview_->addSubview(tbView_);

    // The composer: the add button and the input on its rounded background.
    inputViewContainer_ = std::make_shared<ui::View>(ui::Rect{0, bounds.height - 40, bounds.width, 40});
    inputViewContainer_->setBackgroundColor(ui::Color::white(0.97));
    inputViewContainer_->setHidden(true);
    contentSubview_->addSubview(inputViewContainer_);
    auto rule = std::make_shared<ui::View>(ui::Rect{0, 0, bounds.width, 0.5});
    rule->setBackgroundColor(ui::Color::white(0.78));
    rule->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    inputViewContainer_->addSubview(rule);

    addButton_ = std::make_shared<ui::Button>(ui::Rect{10, 3, kAddButtonSide, kAddButtonSide});
    if (auto picture = ui::Image::named("messages_add_photo")) addButton_->setImage(picture);
    else addButton_->setTitle("+");
    addButton_->setAccessibilityLabel(kAddButtonLabel);
    addButton_->addTarget(this, &MNCompanionMessagesViewController::showOptions, ui::ControlEvent::TouchUpInside);
    inputViewContainer_->addSubview(addButton_);

    const double inputWidth = bounds.width - kInputLeft - 10;
    backgroundButton_ = std::make_shared<MNRoundedRectView>(ui::Rect{kInputLeft, 10, inputWidth, 20});
    backgroundButton_->setBackgroundColor(ui::Color::whiteColor());
    inputViewContainer_->addSubview(backgroundButton_);

    inputView_ = std::make_shared<ui::TextView>(ui::Rect{kInputLeft + kInputPadding, 10, inputWidth - 2 * kInputPadding, 20});
    inputView_->setFont(ui::Font::systemFont(kInputFontSize));
    inputView_->setBackgroundColor(ui::Color::clear());
    inputView_->setTextContainerInset({0, 0, 0, 0});
    inputView_->setScrollEnabled(false);
    inputView_->setAccessibilityLabel(kInputLabel);
    inputView_->setDelegate(this);
    inputViewContainer_->addSubview(inputView_);

    placeholderLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, inputWidth - 2 * kInputPadding, 20}, Localized(kInputLabel));
    placeholderLabel_->setFont(ui::Font::systemFont(kInputFontSize));
    placeholderLabel_->setTextColor(ui::Color::white(0.7));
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
    removePicButton_->addTarget(this, &MNCompanionMessagesViewController::removePic, ui::ControlEvent::TouchUpInside);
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

    // Shown until the first fetch of the newest page has ended.
    const gfx::Size frame = ApplicationFrameSize();
    loadingView_ = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    loadingView_->setBackgroundColor(ui::Color::white(0.92));
    auto loadingSpinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    loadingSpinner->sizeToFit();
    loadingSpinner->setCenter({frame.width / 2, 120});
    loadingSpinner->startAnimating();
    loadingView_->addSubview(loadingSpinner);
    contentSubview_->addSubview(loadingView_);

    loggingInView_ = std::make_shared<MNLoggingInView>(bounds);
    noInternetConnectionView_ = std::make_shared<MNNoInternetView>(bounds);
}

void MNCompanionMessagesViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(Localized("Send a Message"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &MNCompanionMessagesViewController::done));
    profileButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 30, 21});
    if (auto picture = ui::Image::named("profile-top")) profileButton_->setImage(picture);
    else profileButton_->setTitle(kProfileButtonLabel);
    profileButton_->setAccessibilityLabel(kProfileButtonLabel);
    profileButton_->addTarget(this, &MNCompanionMessagesViewController::loadProfileVC, ui::ControlEvent::TouchUpInside);
    profileButton_->setEnabled(false);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(profileButton_));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    tbView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tbView_->setAlwaysBounceVertical(true);
    if (account().accountStatus() == MNAccountStatusLoginFailed) account().login();
    resizeInputAreaAccordingly();
}

void MNCompanionMessagesViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    const ui::Rect bounds = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    viewBottomInset_ = safe.bottom;
    const ui::Rect content{0, safe.top, bounds.width, std::max(0.0, bounds.height - safe.top - safe.bottom)};
    if (content == contentSubview_->frame()) return;
    contentSubview_->setFrame(content);
    layoutInputArea();
}

void MNCompanionMessagesViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    loggingInView_->setFrame(contentSubview_->frame());
    if (skipUpdate_) {
        skipUpdate_ = false;
        return;
    }
    updateUI();
    updateUIWithUserState();
}

void MNCompanionMessagesViewController::updateUI() {
    if (!isViewLoaded()) return;
    const bool loaded = messagesFetchStatus_ == 1;
    inputViewContainer_->setHidden(!loaded);
    view()->setBackgroundColor(loaded ? loadedColor() : idleColor());
    tbView_->setTableFooterView(nullptr);
    const ui::Rect content = contentSubview_->bounds();
    tbView_->setFrame({0, 0, content.width, inputViewContainer_->frame().y});
    if (messagesFetchStatus_ != 0) loadingView_->removeFromSuperview();
}

// ---- Account states ----------------------------------------------------------------------------

MNStatusFullView& MNCompanionMessagesViewController::statusView() {
    if (!statusView_) {
        const double top = topLayoutGuideLength();
        const ui::Rect bounds = view()->bounds();
        statusView_ = std::make_shared<MNStatusFullView>(ui::Rect{0, top, bounds.width, bounds.height - top});
    }
    return *statusView_;
}

bool MNCompanionMessagesViewController::isStatusViewShown() const {
    return statusView_ && statusView_->superview() != nullptr;
}

void MNCompanionMessagesViewController::setStatusMessage(const std::string& message) {
    statusView().setMessage(message);
    contentSubview_->addSubview(statusView_);
}

void MNCompanionMessagesViewController::removeStatusView() {
    if (statusView_) statusView_->removeFromSuperview();
}

void MNCompanionMessagesViewController::updateUIWithUserState() {
    if (!isViewLoaded()) return;
    const auto status = account().accountStatus();
    const std::string notAccepted = Localized("You have to accept invitation to view messages.");
    bool profileEnabled = false;
    switch (status) {
    case MNAccountStatusLoggingIn:
        loggingInView_->setFrame(contentSubview_->frame());
        view()->addSubview(loggingInView_);
        break;
    case MNAccountStatusActive: {
        loggingInView_->removeFromSuperview();
        noInternetConnectionView_->removeFromSuperview();
        const auto user = account().currentUserInfo();
        if (user && user->companionStatus == 1) {
            setStatusMessage(notAccepted);
            skipUpdate_ = true;
            startPartnerLoginFlow();
            break;
        }
        removeStatusView();
        headerView_.reset(); // the names may have changed since
        headerView();
        tbView_->setTableHeaderView(headerView_);
        profileEnabled = true;
        getMessages();
        break;
    }
    case MNAccountStatusWaitingForActivation:
        profileEnabled = profileButton_ && profileButton_->isEnabled();
        dismissLater();
        break;
    case MNAccountStatusInvalidAccount:
        loggingInView_->removeFromSuperview();
        setStatusMessage(Localized("Invalid email or password"));
        break;
    case MNAccountStatusOfflineAtStart:
        noInternetConnectionView_->setFrame(view()->bounds());
        contentSubview_->addSubview(noInternetConnectionView_);
        break;
    case MNAccountStatusLoginFailed:
        loggingInView_->removeFromSuperview();
        setStatusMessage(notAccepted);
        ShowAlert(Localized("Error"), NetworkFailureMessage());
        dismissLater();
        break;
    default:
        loggingInView_->removeFromSuperview();
        setStatusMessage(notAccepted);
        break;
    }
    if (profileButton_) profileButton_->setEnabled(profileEnabled);
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(profileEnabled);
}

void MNCompanionMessagesViewController::dismissLater() {
    // The state may be read while the screen is still being presented: it closes once shown.
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchMain([self] {
        if (auto* s = self.get()) s->dismissViewController(true);
    });
}

ui::View* MNCompanionMessagesViewController::headerView() {
    if (headerView_) return headerView_.get();
    const auto user = account().currentUserInfo();
    const auto partner = account().companionInfo();
    std::string text = Localized("Messages between: %@ and %@");
    const std::string names[2] = {user ? user->companionDisplayName() : std::string(),
                                  partner ? partner->displayName() : std::string()};
    for (const auto& name : names)
        if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    const double width = std::max(0.0, (tbView_ ? tbView_->bounds().width : view()->bounds().width) - 30);
    const ui::Font font = ui::Font::systemFont(15);
    const gfx::Size size = TextSizeForLabel(text, font, 100, width);
    auto label = std::make_shared<ui::Label>(ui::Rect{15, 15, width, size.height}, text);
    label->setFont(font);
    label->setTextColor(ui::Color::black());
    label->setNumberOfLines(100);
    label->setBackgroundColor(ui::Color::clear());
    headerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width + 30, 15 + size.height + 20});
    headerView_->setBackgroundColor(ui::Color::clear());
    headerView_->addSubview(label);
    return headerView_.get();
}

void MNCompanionMessagesViewController::startPartnerLoginFlow() {
    if (!partnerLoginFlow_) {
        partnerLoginFlow_ = std::make_shared<MNPartnerLoginFlow>();
        if (auto* nav = navigationController()) partnerLoginFlow_->setNavigationController(ui::Weak<ui::NavigationController>(nav));
        partnerLoginFlow_->setDelegate(ui::Weak<MNPartnerLoginFlowDelegate>(this));
    }
    partnerLoginFlow_->start();
}

void MNCompanionMessagesViewController::loadProfileVC() {
    skipUpdate_ = true;
    auto profile = std::make_shared<MNOnlineProfileViewController>("MNOnlineProfileViewController");
    profile->setDelegate(ui::Weak<MNOnlineProfileViewControllerDelegate>(this));
    if (auto* nav = navigationController()) nav->pushViewController(profile, true);
}

void MNCompanionMessagesViewController::profileViewControllerDidFinishUpdate(MNOnlineProfileViewController&) {
    updateUIWithUserState();
}

// ---- Leaving -----------------------------------------------------------------------------------

void MNCompanionMessagesViewController::done() {
    leaveRoom();
    cancelAllNetworkRequests();
    dismissViewController(true);
}

void MNCompanionMessagesViewController::didEnterBackground() {
    skipUpdate_ = false;
    leaveRoom();
    cancelAllNetworkRequests();
}

void MNCompanionMessagesViewController::cancelAllNetworkRequests() {
    setMediaUploader(nullptr);
    replaceFetch(nullptr);
    addMessageTask_.set(nullptr);
    deleteTask_.set(nullptr);
    // A cancelled request reports nothing: its covers go here, the text and the photo stay.
    removePostingView();
    if (deleteLoadingView_) deleteLoadingView_->removeFromSuperview();
}

void MNCompanionMessagesViewController::replaceFetch(std::shared_ptr<MNServiceTask> task) {
    if (fetchMessagesTask_.get() && fetchMessagesTask_.get() != task) isFetchingPreviousMessages_ = false;
    fetchMessagesTask_.set(std::move(task));
}

// ---- Loading -----------------------------------------------------------------------------------

std::string MNCompanionMessagesViewController::signedInUserID() const {
    const auto user = account().currentUserInfo();
    return user ? user->uniqueID : std::string();
}

bool MNCompanionMessagesViewController::isOwnMessage(const MNCompanionMessage& message) const {
    const std::string own = signedInUserID();
    return !own.empty() && message.fromUserInfo && message.fromUserInfo->uniqueID == own;
}

void MNCompanionMessagesViewController::fetch(const std::string& afterID, const std::string& beforeID,
                                              std::function<void(const MNCompanionMessagePage&)> done,
                                              std::function<void()> failed) {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    // A bad id fails before the call returns; its task is then already over.
    auto ended = std::make_shared<bool>(false);
    auto finish = [self, ended] {
        *ended = true;
        auto* s = self.get();
        if (s) s->fetchMessagesTask_.set(nullptr);
        return s != nullptr;
    };
    auto task = dataShare().fetchCompanionMessagesAfterID(
        afterID, beforeID,
        [finish, done](const MNCompanionMessagePage& page) {
            if (finish() && done) done(page);
        },
        [finish, failed](const foundation::Error&) {
            if (finish() && failed) failed();
        });
    replaceFetch(*ended ? nullptr : std::move(task));
}

void MNCompanionMessagesViewController::getMessages() {
    fetch(
        "0", "0", [this](const MNCompanionMessagePage& page) { postProcessingAfterSuccessfulFetchOfMessages(page); },
        [this] {
            messagesFetchStatus_ = 2;
            updateUI();
            showServiceErrorAlert();
        });
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfMessages(const MNCompanionMessagePage& page) {
    joinRoom();
    account().setCompanionMessagesUnreadCount(0);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    // With nothing shown there is no message to page back from.
    shouldLoadPrevious_ = page.shouldLoadPrevious && !page.companionMessages.empty();
    messages_ = page.companionMessages;
    setPartnerLastMessageID();
    messagesFetchStatus_ = 1;
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
    scrollToEndOfMessages();
    updateUI();
}

void MNCompanionMessagesViewController::getOlderMessages() {
    if (messages_.empty() || !messages_.front().uniqueID) {
        shouldLoadPrevious_ = false;
        reloadTable();
        return;
    }
    fetch(
        "0", *messages_.front().uniqueID,
        [this](const MNCompanionMessagePage& page) {
            postProcessingAfterSuccessfulFetchOfOlderMessages(page);
            isFetchingPreviousMessages_ = false;
        },
        [this] {
            isFetchingPreviousMessages_ = false;
            shouldLoadPrevious_ = false;
            reloadTable();
            showErrorFetchingOlderMessagesAlert();
        });
    // Set once the fetch runs: replacing a fetch clears it.
    isFetchingPreviousMessages_ = fetchMessagesTask_.get() != nullptr;
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfOlderMessages(const MNCompanionMessagePage& page) {
    shouldLoadPrevious_ = page.shouldLoadPrevious;
    std::vector<MNCompanionMessage> older;
    for (const auto& message : page.companionMessages)
        if (!message.uniqueID || !messageWithIDExists(*message.uniqueID)) older.push_back(message);
    const int fetched = static_cast<int>(older.size());
    messages_.insert(messages_.begin(), older.begin(), older.end());
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();

    // Keep the row at the top of the screen where it is.
    int topRow = -1;
    double edge = 0;
    for (const auto& path : tbView_->indexPathsForVisibleRows())
        if (path.section == 1 && (topRow < 0 || path.row < topRow)) topRow = path.row;
    if (topRow >= 0) edge = tbView_->rectForRow({1, topRow}).y;
    const double offset = edge - tbView_->contentOffset().y;
    reloadTable();
    const int row = fetched + topRow;
    if (row < 0 || row >= static_cast<int>(messages_.size())) return;
    tbView_->scrollToRow({1, row}, ui::TableViewScrollPosition::Top, false);
    const ui::Point at = tbView_->contentOffset();
    tbView_->setContentOffset({at.x, at.y - offset}, false);
}

void MNCompanionMessagesViewController::getNewMessagesSinceLastFetch() {
    fetch(partnerLastMessageID_, "0",
          [this](const MNCompanionMessagePage& page) { postProcessingAfterSuccessfulFetchOfNewMessages(page); }, nullptr);
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfNewMessages(const MNCompanionMessagePage& page) {
    account().setCompanionMessagesUnreadCount(0);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    for (const auto& message : page.companionMessages)
        if (message.uniqueID && !messageWithIDExists(*message.uniqueID)) messages_.push_back(message);
    setPartnerLastMessageID();
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
    scrollToEndOfMessages();
}

void MNCompanionMessagesViewController::companionMessageReceived() {
    if (messagesFetchStatus_ == 1) getNewMessagesSinceLastFetch();
}

void MNCompanionMessagesViewController::setPartnerLastMessageID() {
    partnerLastMessageID_ = "0";
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (isOwnMessage(*it) || !it->uniqueID) continue;
        partnerLastMessageID_ = *it->uniqueID;
        return;
    }
}

bool MNCompanionMessagesViewController::messageWithIDExists(const std::string& uniqueID) const {
    return std::any_of(messages_.begin(), messages_.end(),
                       [&uniqueID](const MNCompanionMessage& m) { return m.uniqueID == uniqueID; });
}

// ---- Realtime ----------------------------------------------------------------------------------

void MNCompanionMessagesViewController::joinRoom() {
    if (channel_) return;
    auto* pusher = MNRealTimeService::sharedService().pusher();
    const std::string user = signedInUserID();
    if (!pusher || user.empty()) return;
    const std::string name = kChannelPrefix + user;
    const unsigned generation = ++roomGeneration_;
    ui::Weak<MNCompanionMessagesViewController> self(this);
    pusher->bind(name, kRealtimeEvent, [self, generation](const nlohmann::json& data) {
        foundation::dispatchMain([self, generation, data] {
            auto* s = self.get();
            if (s && s->channel_ && s->roomGeneration_ == generation) s->realtimeMessageArrived(data);
        });
    });
    pusher->subscribe(name);
    channel_ = name;
}

void MNCompanionMessagesViewController::leaveRoom() {
    if (!channel_) return;
    // Unsubscribed also while disconnected: a left room must not come back with a reconnection.
    if (auto* pusher = MNRealTimeService::sharedService().pusher()) pusher->unsubscribe(*channel_);
    channel_.reset();
    ++roomGeneration_;
}

void MNCompanionMessagesViewController::realtimeMessageArrived(const nlohmann::json& data) {
    if (messagesFetchStatus_ != 1) return;
    const nlohmann::json none;
    const nlohmann::json& object = data.is_object() && data.contains("companion_message") ? data["companion_message"] : none;
    const MNCompanionMessage message = MNCompanionMessage::initWithDictionary(object);
    if (!message.uniqueID) return;
    if (message.previousID && !messageWithIDExists(*message.previousID)) {
        // A message is missing between the shown ones and this one: the fetch brings both.
        getNewMessagesSinceLastFetch();
        return;
    }
    if (messageWithIDExists(*message.uniqueID)) return;
    addMessage(message);
    partnerLastMessageID_ = *message.uniqueID;
}

// ---- The list ----------------------------------------------------------------------------------

double MNCompanionMessagesViewController::heightForMessage(const std::string& text, bool withImage) const {
    const double contentWidth = contentSubview_ ? contentSubview_->bounds().width : ApplicationFrameSize().width;
    const gfx::Size size = TextSizeForLinkLabel(text, ui::Font::systemFont(kMessageFontSize), 1000, contentWidth - 93);
    double height = size.height + 25 + 6 + 19;
    if (withImage) height += ApplicationFrameSize().width - 90 + 5;
    return std::max(height, kMinimumRowHeight);
}

void MNCompanionMessagesViewController::precomputeRowHeightsNeeded() {
    rowSizeArray_.clear();
    for (const auto& message : messages_)
        rowSizeArray_.push_back(heightForMessage(message.content.value_or(""), message.mediumImageURLString.has_value()));
}

void MNCompanionMessagesViewController::precomputeExpandedStatus() {
    expandedStatusDict_.clear();
    for (int row = 0; row < static_cast<int>(messages_.size()); ++row) expandedStatusDict_[rowKey({1, row})] = false;
}

bool MNCompanionMessagesViewController::isRowExpanded(ui::IndexPath indexPath) const {
    const auto it = expandedStatusDict_.find(rowKey(indexPath));
    return it != expandedStatusDict_.end() && it->second;
}

void MNCompanionMessagesViewController::reloadTable() {
    if (tbView_) tbView_->reloadData();
}

void MNCompanionMessagesViewController::scrollToEndOfMessages() {
    if (messages_.empty() || !tbView_) return;
    tbView_->scrollToRow({1, static_cast<int>(messages_.size()) - 1}, ui::TableViewScrollPosition::Bottom, false);
}

void MNCompanionMessagesViewController::addMessage(const MNCompanionMessage& message) {
    messages_.push_back(message);
    rowSizeArray_.push_back(heightForMessage(message.content.value_or(""), message.mediumImageURLString.has_value()));
    const ui::IndexPath path{1, static_cast<int>(messages_.size()) - 1};
    expandedStatusDict_[rowKey(path)] = false;
    if (!tbView_) return;
    tbView_->insertRows({path}, ui::TableViewRowAnimation::Bottom);
    tbView_->scrollToRow(path, ui::TableViewScrollPosition::Bottom, true);
}

void MNCompanionMessagesViewController::updateCompanionMessage(const MNCompanionMessage& message) {
    for (auto& shown : messages_)
        if (message.uniqueID && shown.uniqueID == message.uniqueID) shown.content = message.content;
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
}

void MNCompanionMessagesViewController::deleteCompanionMessage(const MNCompanionMessage& message) {
    std::erase_if(messages_, [&message](const MNCompanionMessage& m) { return message.uniqueID && m.uniqueID == message.uniqueID; });
    setPartnerLastMessageID();
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
}

// ---- Table -------------------------------------------------------------------------------------

int MNCompanionMessagesViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return shouldLoadPrevious_ ? 1 : 0;
    return static_cast<int>(messages_.size());
}

std::optional<double> MNCompanionMessagesViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 0) return kLoadingRowHeight;
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rowSizeArray_.size())) return kMinimumRowHeight;
    return rowSizeArray_[indexPath.row] + (isRowExpanded(indexPath) ? kExpandedExtraHeight : 0);
}

WTChatMessage MNCompanionMessagesViewController::chatMessageForRow(int row) const {
    WTChatMessage chat;
    if (row < 0 || row >= static_cast<int>(messages_.size())) return chat;
    const MNCompanionMessage& message = messages_[row];
    chat.message = message.content.value_or("");
    chat.createdDate = message.createdDate;
    chat.isCurrentUser = isOwnMessage(message);
    chat.userInfo = message.fromUserInfo;
    if (message.mediumImageURLString) chat.imageURL = *message.mediumImageURLString;
    return chat;
}

std::shared_ptr<ui::TableViewCell> MNCompanionMessagesViewController::cellForRow(ui::TableView& table,
                                                                                 ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell(kLoadingCellIdentifier);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kLoadingCellIdentifier);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            cell->setBackgroundColor(ui::Color::white(0.92));
            auto indicator = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
            indicator->setTag(kLoadingIndicatorTag);
            indicator->setHidesWhenStopped(false);
            indicator->sizeToFit();
            indicator->setCenter({table.bounds().width / 2, kLoadingRowHeight / 2});
            cell->contentView().addSubview(indicator);
        }
        if (auto* indicator = dynamic_cast<ui::ActivityIndicator*>(cell->contentView().viewWithTag(kLoadingIndicatorTag).get()))
            indicator->startAnimating();
        return cell;
    }
    auto cell = table.dequeueReusableCell(kChatCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kChatCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::clear());
        auto bubble = std::make_shared<WTConversationView>(ui::Rect{0, 0, table.bounds().width, 60});
        bubble->setTag(kBubbleTag);
        bubble->setDisabledNonCurrentUserButtons(true);
        bubble->setDisabledProfileButton(true);
        bubble->setForCompanionMessage(true);
        bubble->profileButton().setParentController(ui::Weak<ui::ViewController>(this));
        bubble->setNavigationController(ui::Weak<ui::NavigationController>(navigationController()));
        cell->contentView().addSubview(bubble);
    }
    auto* bubble = dynamic_cast<WTConversationView*>(cell->contentView().viewWithTag(kBubbleTag).get());
    if (!bubble) return cell;
    const double height = heightForRow(table, indexPath).value_or(kMinimumRowHeight);
    bubble->setFrame({0, 0, table.bounds().width, height});
    bubble->setDisplayType(0);
    bubble->setChatMessage(chatMessageForRow(indexPath.row));
    bubble->setIsExpanded(isRowExpanded(indexPath));
    bubble->setIndexPath(indexPath);
    bubble->setDelegate(ui::Weak<WTConversationViewDelegate>(this));
    bubble->setNeedsLayout();
    bubble->layoutIfNeeded();
    return cell;
}

void MNCompanionMessagesViewController::willDisplayCell(ui::TableView&, ui::TableViewCell&, ui::IndexPath indexPath) {
    if (indexPath.section == 0 && !isFetchingPreviousMessages_) getOlderMessages();
}

void MNCompanionMessagesViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 1 && indexPath.row < static_cast<int>(messages_.size()) &&
        isOwnMessage(messages_[indexPath.row])) {
        expandedStatusDict_[rowKey(indexPath)] = !isRowExpanded(indexPath);
        table.reloadRows({indexPath}, ui::TableViewRowAnimation::None);
    }
    table.deselectRow(indexPath, true);
}

// ---- Editing and deleting ----------------------------------------------------------------------

void MNCompanionMessagesViewController::conversationViewDidEditPost(WTConversationView&, const ui::IndexPath& indexPath) {
    skipUpdate_ = true;
    editMessage(indexPath);
}

void MNCompanionMessagesViewController::editMessage(ui::IndexPath indexPath) {
    if (indexPath.section != 1 || indexPath.row < 0 || indexPath.row >= static_cast<int>(messages_.size())) return;
    const MNCompanionMessage& message = messages_[indexPath.row];
    auto editor = std::make_shared<MNEditorViewController>("MNEditorViewController");
    editor->setItemForEditingDict({message.content.value_or(""), message.uniqueID.value_or(""), "companion_message_type", {}});
    editor->setDelegate(ui::Weak<MNEditorViewControllerDelegate>(this));
    presentViewController(std::make_shared<ui::NavigationController>(editor), true);
}

void MNCompanionMessagesViewController::didFinishEditingItem(const MNEditedItem& item) {
    if (const auto* message = std::get_if<MNCompanionMessage>(&item)) updateCompanionMessage(*message);
}

void MNCompanionMessagesViewController::conversationViewDidDeletePost(WTConversationView&, const ui::IndexPath& indexPath) {
    deleteMessage(indexPath);
}

void MNCompanionMessagesViewController::deleteMessage(ui::IndexPath indexPath) {
    deleteIndexPath_ = indexPath;
    // The row may hold another message by the time the user confirms: the id is what counts.
    deleteMessageID_.reset();
    if (indexPath.section == 1 && indexPath.row >= 0 && indexPath.row < static_cast<int>(messages_.size()))
        deleteMessageID_ = messages_[indexPath.row].uniqueID;
    auto sheet = std::make_shared<ui::ActionSheet>("", ui::Weak<ui::ActionSheetDelegate>(this), Localized("Cancel"),
                                                   Localized("Delete Item"), std::vector<std::string>{});
    sheet->setTag(kDeleteSheetTag);
    sheet->showInView(contentSubview_.get());
}

void MNCompanionMessagesViewController::deleteItem() {
    const std::optional<std::string> id = std::exchange(deleteMessageID_, std::nullopt);
    if (!id) return;
    const auto shown = std::find_if(messages_.begin(), messages_.end(), [&id](const MNCompanionMessage& m) {
        return m.uniqueID == id;
    });
    if (shown == messages_.end() || !isOwnMessage(*shown)) return;
    const MNCompanionMessage message = *shown;
    ui::View* cover = navigationController() ? navigationController()->view().get() : view().get();
    deleteLoadingView_ = std::make_shared<MNLoadingView>(cover->bounds());
    cover->addSubview(deleteLoadingView_);
    ui::Weak<MNCompanionMessagesViewController> self(this);
    setDeleteTask(dataShare().deleteCompanionMessageWithID(
        *id,
        [self, message] {
            auto* s = self.get();
            if (!s) return;
            if (s->deleteLoadingView_) s->deleteLoadingView_->removeFromSuperview();
            s->deleteCompanionMessage(message);
        },
        [self](const foundation::Error&) {
            auto* s = self.get();
            if (!s) return;
            if (s->deleteLoadingView_) s->deleteLoadingView_->removeFromSuperview();
            s->showServiceErrorAlert();
        }));
}

void MNCompanionMessagesViewController::conversationViewDidTapLinkWithURL(WTConversationView&, const std::string& url) {
    skipUpdate_ = true;
    if (auto* app = AppServices::current()) app->openLinkByPushing(url, navigationController());
}

// ---- Action sheets -----------------------------------------------------------------------------

void MNCompanionMessagesViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kDeleteSheetTag) {
        if (isDeleteButton(sheet, buttonIndex)) deleteItem();
        else deleteMessageID_.reset();
        return;
    }
    if (sheet.tag() != kPhotoSheetTag || buttonIndex == sheet.cancelButtonIndex()) return;
    const std::string title = sheet.buttonTitle(buttonIndex);
    if (title == "Add photo from camera roll") loadPhotoLibrary();
    else if (title == "Add photo from camera") loadCamera();
}

void MNCompanionMessagesViewController::willDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kPhotoSheetTag && buttonIndex == sheet.cancelButtonIndex()) stopObservingKeyboard();
}

void MNCompanionMessagesViewController::didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kPhotoSheetTag && buttonIndex == sheet.cancelButtonIndex()) observeKeyboard();
}

// ---- Alerts ------------------------------------------------------------------------------------

void MNCompanionMessagesViewController::showServiceErrorAlert() { ShowAlert(Localized("Error"), NetworkFailureMessage()); }

void MNCompanionMessagesViewController::showErrorFetchingOlderMessagesAlert() {
    ShowAlert(Localized("Error"), Localized("There was a problem getting older messages."));
}

void MNCompanionMessagesViewController::showTimeSkewedErrorAlert() {
    if (!IsInternetReachable()) {
        ShowAlert(Localized("Error"), Localized("No internet connection."));
        return;
    }
    ShowAlert(Localized("Error"),
              Localized("Your post could not be completed because your device's date is incorrect. Please go to your "
                        "device's Settings/General/Date&Time to correct your date and try again."));
}

// ---- The composer: text and keyboard -----------------------------------------------------------

void MNCompanionMessagesViewController::observeKeyboard() {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    auto& center = foundation::NotificationCenter::defaultCenter();
    keyboardShowObserver_ = center.addObserver(ui::KeyboardWillShowNotification, [self](const auto& n) {
        if (auto* s = self.get()) s->keyboardWillShow(n);
    });
    keyboardHideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [self](const auto& n) {
        if (auto* s = self.get()) s->keyboardWillHide(n);
    });
}

void MNCompanionMessagesViewController::stopObservingKeyboard() {
    keyboardShowObserver_.reset();
    keyboardHideObserver_.reset();
}

void MNCompanionMessagesViewController::keyboardWillShow(const foundation::Notification& notification) {
    const nlohmann::json& info = notification.userInfo;
    const ui::Rect end = info.contains(ui::KeyboardFrameEndKey) ? ui::Keyboard::frameFromJSON(info[ui::KeyboardFrameEndKey])
                                                                : ui::Keyboard::frame();
    keyboardHeight_ = std::max(0.0, end.height - viewBottomInset_);
    const double duration =
        info.contains(ui::KeyboardAnimationDurationKey) && info[ui::KeyboardAnimationDurationKey].is_number()
            ? info[ui::KeyboardAnimationDurationKey].get<double>()
            : ui::Keyboard::kDuration;
    ui::Animation::begin("resizeInputView");
    ui::Animation::setDuration(duration);
    resizeInputAreaAccordingly();
    ui::Animation::commit();
}

void MNCompanionMessagesViewController::keyboardWillHide(const foundation::Notification&) {
    keyboardHeight_ = 0;
    ui::Animation::begin("resizeInputView");
    resizeInputAreaAccordingly();
    ui::Animation::commit();
}

bool MNCompanionMessagesViewController::shouldChangeText(ui::TextView& textView, ui::TextRange,
                                                         const std::string& replacement) {
    if (replacement == "\n") {
        if (!picTaken_ && textView.text().empty()) return false;
        postMessage();
        return true;
    }
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchAfter(0.1, [self] {
        if (auto* s = self.get()) s->resizeInputAreaAccordingly();
    });
    return true;
}

double MNCompanionMessagesViewController::inputContentSizeHeight() const {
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

void MNCompanionMessagesViewController::layoutInputArea() {
    if (!inputViewContainer_) return;
    const ui::Rect content = contentSubview_->bounds();
    const double h = std::min(inputContentSizeHeight(), kMaximumInputHeight);
    ui::Rect container = inputViewContainer_->frame();
    container.width = content.width;
    container.height = h + 20;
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
    addButton_->setFrame({10, container.height - 8 - kAddButtonSide, kAddButtonSide, kAddButtonSide});
    // Beyond the largest height the input scrolls; its last line stays in sight.
    const double overflow = inputView_->contentSize().height - h;
    if (overflow > 0 && inputView_->isScrollEnabled()) inputView_->setContentOffset({0, overflow});
    tbView_->setFrame({0, 0, content.width, container.y});
}

void MNCompanionMessagesViewController::resizeInputAreaAccordingly() {
    layoutInputArea();
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchAfter(0.25, [self] {
        if (auto* s = self.get()) s->updateInputViewScrollEnabled();
    });
}

void MNCompanionMessagesViewController::updateInputViewScrollEnabled() {
    if (!inputView_ || inputView_->isScrollEnabled()) return;
    inputView_->setScrollEnabled(true);
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchAfter(0.1, [self] {
        if (auto* s = self.get()) s->temporarilyUpdateInputContent();
    });
}

void MNCompanionMessagesViewController::temporarilyUpdateInputContent() {
    if (!inputView_ || inputView_->text().empty()) return;
    const std::string text = inputView_->text();
    inputView_->setText(text + " ");
    inputView_->setText(text);
}

// ---- The composer: the photo -------------------------------------------------------------------

void MNCompanionMessagesViewController::showOptions() {
    view()->endEditing(true);
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", ui::Weak<ui::ActionSheetDelegate>(this), Localized("Cancel"), std::nullopt,
        std::vector<std::string>{"Add photo from camera roll", "Add photo from camera"});
    sheet->setTag(kPhotoSheetTag);
    sheet->showInView(contentSubview_.get());
}

void MNCompanionMessagesViewController::loadPhotoLibrary() {
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary)) return;
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    picker->navigationBar().setTranslucent(false);
    picker->setDelegate(ui::Weak<ui::ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void MNCompanionMessagesViewController::loadCamera() {
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) return;
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(ui::ImagePickerSourceType::Camera);
    picker->setDelegate(ui::Weak<ui::ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void MNCompanionMessagesViewController::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                                   const ui::ImagePickerInfo& info) {
    skipUpdate_ = true;
    picker.dismissViewController(false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    addButton_->setEnabled(false);
    picTaken_ = info.originalImage;
    auto cropper = std::make_shared<ImageCropper>(picTaken_);
    cropper->setDelegate(ui::Weak<ImageCropperDelegate>(this));
    presentViewController(std::make_shared<ui::NavigationController>(cropper), true);
}

void MNCompanionMessagesViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    skipUpdate_ = true;
    picker.dismissViewController(true);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void MNCompanionMessagesViewController::imageCropperDidFinishCroppingWithImage(ImageCropper& cropper,
                                                                               const gfx::ImageRef& image) {
    skipUpdate_ = true;
    cropper.dismissViewController(true);
    picTaken_ = image;
    image640x640_ = image ? image->scaledToPixelSize(640, 640) : nullptr;
    image1280x1280_ = image ? image->scaledToPixelSize(1280, 1280) : nullptr;
    image196x196_ = image ? image->scaledToPixelSize(196, 196) : nullptr;
    showTakenPic();
    inputView_->becomeFirstResponder();
    temporarilyUpdateInputContent();
    resizeInputAreaAccordingly();
    inputView_->scrollRectToVisible({0, 0, inputView_->bounds().width, 5}, false);
}

void MNCompanionMessagesViewController::imageCropperDidCancel(ImageCropper& cropper) {
    skipUpdate_ = true;
    cropper.dismissViewController(true);
    picTaken_ = nullptr;
    addButton_->setEnabled(true);
}

void MNCompanionMessagesViewController::showTakenPic() {
    takenPicImageView_->setCornerRadius(4);
    takenPicImageView_->setClipsToBounds(true);
    takenPicImageView_->setImage(picTaken_);
    const ui::Rect thumbnail = takenPicView_->frame();
    inputView_->setTextContainerInset({thumbnail.height + 6, 0, 0, 0});
    takenPicView_->setFrame({20, 0, thumbnail.width, thumbnail.height});
    inputView_->addSubview(takenPicView_);
    placeholderLabel_->setHidden(true);
}

void MNCompanionMessagesViewController::removePic() {
    takenPicImageView_->setImage(nullptr);
    picTaken_ = nullptr;
    image196x196_ = image640x640_ = image1280x1280_ = nullptr;
    takenPicView_->removeFromSuperview();
    addButton_->setEnabled(true);
    inputView_->setTextContainerInset({0, 0, 0, 0});
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchAfter(0.25, [self] {
        if (auto* s = self.get()) s->resizeInputAreaAccordingly();
    });
    foundation::dispatchAfter(0.3, [self] {
        if (auto* s = self.get()) s->temporarilyUpdateInputContent();
    });
}

// ---- The composer: posting ---------------------------------------------------------------------

void MNCompanionMessagesViewController::setMediaUploader(std::shared_ptr<MNMediaItemUploader> uploader) {
    if (mediaUploader_ && mediaUploader_ != uploader) {
        mediaUploader_->setDelegate(nullptr);
        mediaUploader_->cancel();
    }
    mediaUploader_ = std::move(uploader);
}

void MNCompanionMessagesViewController::postMessage() {
    if (!inputView_ || (inputView_->text().empty() && !picTaken_)) return;
    postingText_ = inputView_->text();
    view()->endEditing(true);
    postingView_->setFrame(contentSubview_->frame());
    view()->addSubview(postingView_);
    if (picTaken_) uploadAttachedPicture();
    else postMessageWithMediaInfo(nullptr);
}

void MNCompanionMessagesViewController::uploadAttachedPicture() {
    auto uploader = std::make_shared<MNMediaItemUploader>();
    uploader->setDelegate(ui::Weak<MNMediaItemUploaderDelegate>(this));
    uploader->setImage196x196(image196x196_);
    uploader->setImage640x640(image640x640_);
    uploader->setImage1280x1280(image1280x1280_);
    uploader->setCurrentUserUniqueID(signedInUserID());
    uploader->setIsPrivate(true);
    setMediaUploader(uploader);
    uploader->upload();
}

void MNCompanionMessagesViewController::mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader& uploader,
                                                                           const nlohmann::json& info) {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchMain([self, from = &uploader, info] {
        auto* s = self.get();
        if (!s || s->mediaUploader_.get() != from) return;
        s->postMessageWithMediaInfo(info);
        s->setMediaUploader(nullptr);
    });
}

void MNCompanionMessagesViewController::mediaItemUploaderDidFailWithError(MNMediaItemUploader& uploader,
                                                                          const std::optional<foundation::Error>&) {
    endFailedUpload(uploader, &MNCompanionMessagesViewController::showServiceErrorAlert);
}

void MNCompanionMessagesViewController::mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader& uploader) {
    endFailedUpload(uploader, &MNCompanionMessagesViewController::showTimeSkewedErrorAlert);
}

void MNCompanionMessagesViewController::endFailedUpload(MNMediaItemUploader& uploader,
                                                        void (MNCompanionMessagesViewController::*alert)()) {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    foundation::dispatchMain([self, from = &uploader, alert] {
        auto* s = self.get();
        if (!s || s->mediaUploader_.get() != from) return;
        s->setMediaUploader(nullptr);
        s->inputView_->becomeFirstResponder();
        s->removePostingView();
        (s->*alert)();
    });
}

void MNCompanionMessagesViewController::postMessageWithMediaInfo(const nlohmann::json& mediaInfo) {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    auto ended = std::make_shared<bool>(false);
    auto task = dataShare().postCompanionMessage(
        postingText_, mediaInfo,
        [self, ended](const MNCompanionMessage& message) {
            *ended = true;
            auto* s = self.get();
            if (!s) return;
            s->addMessageTask_.set(nullptr);
            s->inputView_->setText("");
            if (s->picTaken_) s->removePic();
            else s->resizeInputAreaAccordingly();
            s->removePostingView();
            // The channel may have shown the post already.
            if (message.uniqueID && !s->messageWithIDExists(*message.uniqueID)) s->addMessage(message);
            const auto partnerLast = message.partnerLastCompanionMessageID;
            if (idNumber(partnerLast) >= 1 && !s->messageWithIDExists(*partnerLast)) s->getNewMessagesSinceLastFetch();
        },
        [self, ended](const foundation::Error&) {
            *ended = true;
            auto* s = self.get();
            if (!s) return;
            s->addMessageTask_.set(nullptr);
            // The text as it was posted, without the line break of the return key.
            s->inputView_->setText(s->postingText_);
            s->inputView_->becomeFirstResponder();
            s->removePostingView();
            s->showServiceErrorAlert();
        });
    if (!*ended) setAddMessageTask(std::move(task));
}

void MNCompanionMessagesViewController::removePostingView() {
    if (postingView_) postingView_->removeFromSuperview();
}
