/*
 * Shows the conversation between the signed-in user and the partner as a table with the composer
 * below it. The account status decides what is seen: updateUIWithUserState puts up a status view
 * or calls getMessages, whose page fills messages_ and joins the realtime room. Later messages
 * come from the room, a notification or the composer, and gaps are closed by a fetch after
 * partnerLastMessageID_. Row heights and expanded states are kept by row beside messages_, so a
 * change to the list must renew both before the table reads them. skipUpdate_ lets one appearance
 * pass without a refetch.
 */
#include "partner/MNCompanionMessagesViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "online/MNNetworkFailureAlert.h"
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
// joinRoom appends the signed-in user's id: user 42 listens on "private-channel-user-42".
constexpr const char* kChannelPrefix = "private-channel-user-";

ui::Color loadedColor() { return ui::Color::rgb(133, 155, 182); }
ui::Color idleColor() { return ui::Color::white(235 / 255.0); }

// Section 1, row 7 gives "1,7". The comma keeps section 1, row 11 apart from section 11, row 1.
std::string rowKey(ui::IndexPath indexPath) {
    return std::to_string(indexPath.section) + "," + std::to_string(indexPath.row);
}

// An id as a number; 0 for none or anything that is not one.
long long idNumber(const std::optional<std::string>& id) {
    // At most 18 digits are taken, since any such number fits a long long while some of 19 digits
    // do not. "42" gives 42; "-1" and "4a" give 0.
    if (!id || id->empty() || id->find_first_not_of("0123456789") != std::string::npos || id->size() > 18) return 0;
    return std::atoll(id->c_str());
}

// Whether the delete sheet's button is the one that deletes.
bool isDeleteButton(ui::ActionSheet& sheet, int index) { return index == sheet.destructiveButtonIndex(); }

} // namespace

MNCompanionMessagesViewController::MNCompanionMessagesViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The callbacks below hold the screen weakly, because the composer's requests and the
    // notification center may call them after it is gone.
    ui::Weak<MNCompanionMessagesViewController> self(this);
    CompanionMessageComposer::Host host;
    host.skipNextUpdate = [self] {
        if (auto* s = self.get()) s->skipUpdate_ = true;
    };
    host.signedInUserID = [self] {
        auto* s = self.get();
        return s ? s->signedInUserID() : std::string();
    };
    // Adds the post that the service took, then compares the partner's newest id in the reply with
    // the list. If the reply names 57 and 57 is not shown, a fetch brings what was missed; an
    // absent id or "0" counts as 0 and starts none.
    host.posted = [self](const MNCompanionMessage& message) {
        auto* s = self.get();
        if (!s) return;
        // The channel may have shown the post already.
        if (message.uniqueID && !s->messageWithIDExists(*message.uniqueID)) s->addMessage(message);
        const auto partnerLast = message.partnerLastCompanionMessageID;
        if (idNumber(partnerLast) >= 1 && !s->messageWithIDExists(*partnerLast)) s->getNewMessagesSinceLastFetch();
    };
    host.showServiceError = [self] {
        if (auto* s = self.get()) s->showServiceErrorAlert();
    };
    host.showTimeSkewedError = [self] {
        if (auto* s = self.get()) s->showTimeSkewedErrorAlert();
    };
    composer_ = std::make_unique<CompanionMessageComposer>(*this, std::move(host));
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers are kept as members so that the destructor can end them.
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
    // Notifications are ended first, so that none starts new work while the requests are being
    // cancelled.
    backgroundObserver_.reset();
    statusObserver_.reset();
    receivedObserver_.reset();
    // The channel is left by "Home" and the background. At the process's end the realtime
    // service may already be gone, so it is not touched here; an event that still reaches
    // this screen's binding finds nobody.
    cancelAllNetworkRequests();
    // The flow is a shared object and may outlive this screen, so it is stopped explicitly.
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

    // The composer needs the table to exist already, and the loading view is added after both so
    // that it covers them.
    composer_->build(contentSubview_, tbView_);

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

    // Made here but not added: updateUIWithUserState puts these two on screen when the account
    // status calls for them.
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
    // Disabled until updateUIWithUserState finds an active account.
    profileButton_->setEnabled(false);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(profileButton_));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // viewWillLayoutSubviews already keeps the content inside the safe area, so the table must not
    // inset its rows a second time.
    tbView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tbView_->setAlwaysBounceVertical(true);
    // Opening the screen retries a login that failed before; the result arrives as a status
    // change.
    if (account().accountStatus() == MNAccountStatusLoginFailed) account().login();
    composer_->resizeInputAreaAccordingly();
}

void MNCompanionMessagesViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    const ui::Rect bounds = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    // Passed on before the early return below, so the composer learns of the inset even when the
    // content frame stays the same.
    composer_->setBottomInset(safe.bottom);
    // A 375 x 800 view with safe insets of 64 at the top and 34 at the bottom gives {0, 64, 375,
    // 702}. The height never falls below 0.
    const ui::Rect content{0, safe.top, bounds.width, std::max(0.0, bounds.height - safe.top - safe.bottom)};
    // An unchanged frame needs no new layout, which leaves the composer's current arrangement
    // alone during repeated passes.
    if (content == contentSubview_->frame()) return;
    contentSubview_->setFrame(content);
    composer_->layoutInputArea();
}

void MNCompanionMessagesViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    loggingInView_->setFrame(contentSubview_->frame());
    // Set before something is opened over this screen. It holds for one appearance, so the list
    // and its scroll position survive the return and the appearance after that updates as usual.
    if (skipUpdate_) {
        skipUpdate_ = false;
        return;
    }
    updateUI();
    updateUIWithUserState();
}

void MNCompanionMessagesViewController::updateUI() {
    if (!isViewLoaded()) return;
    // The fetch status is 0 until the first page has ended, 1 when messages are loaded and 2 when
    // that fetch failed. The composer is shown for 1 alone.
    const bool loaded = messagesFetchStatus_ == 1;
    ui::View& composer = *composer_->inputViewContainer();
    composer.setHidden(!loaded);
    view()->setBackgroundColor(loaded ? loadedColor() : idleColor());
    tbView_->setTableFooterView(nullptr);
    const ui::Rect content = contentSubview_->bounds();
    // The table ends where the composer begins, so the last row is not hidden behind it.
    tbView_->setFrame({0, 0, content.width, composer.frame().y});
    // A failed fetch removes the cover too; otherwise the spinner would turn on behind the error
    // alert.
    if (messagesFetchStatus_ != 0) loadingView_->removeFromSuperview();
}

// ---- Account states ----------------------------------------------------------------------------

MNStatusFullView& MNCompanionMessagesViewController::statusView() {
    // Made on first use and then kept, with the frame that the view had at that moment.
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
    // Status notifications can arrive before the view is loaded, when there is nothing to update
    // yet.
    if (!isViewLoaded()) return;
    const auto status = account().accountStatus();
    const std::string notAccepted = Localized("You have to accept invitation to view messages.");
    // Stays false unless a case below sets it, so the profile button is off in the states that do
    // not mention it.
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
        // Handled as an invitation not yet accepted: the login flow starts, no messages are
        // fetched and the profile button stays off.
        if (user && user->companionStatus == 1) {
            setStatusMessage(notAccepted);
            // If the flow covers this screen, the return from it must not run this method again
            // and start the flow anew.
            skipUpdate_ = true;
            startPartnerLoginFlow();
            break;
        }
        removeStatusView();
        headerView_.reset(); // the names may have changed since
        headerView();
        tbView_->setTableHeaderView(headerView_);
        profileEnabled = true;
        // Runs on each pass with an active account, so a status change or a finished profile
        // update reloads the newest page.
        getMessages();
        break;
    }
    case MNAccountStatusWaitingForActivation:
        // Leaves the button as it was while the screen closes.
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
    // The button and the bar item around it are switched together, so that they cannot disagree.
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
    // The header is cached; updateUIWithUserState resets it first when the names must be read
    // again.
    if (headerView_) return headerView_.get();
    const auto user = account().currentUserInfo();
    const auto partner = account().companionInfo();
    std::string text = Localized("Messages between: %@ and %@");
    // In the order of the two placeholders: the user first, then the partner. Missing account data
    // gives an empty name.
    const std::string names[2] = {user ? user->companionDisplayName() : std::string(),
                                  partner ? partner->displayName() : std::string()};
    for (const auto& name : names)
        if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    // Leaves 15 on each side: a 375 wide table gives a 345 wide label.
    const double width = std::max(0.0, (tbView_ ? tbView_->bounds().width : view()->bounds().width) - 30);
    const ui::Font font = ui::Font::systemFont(15);
    const gfx::Size size = TextSizeForLabel(text, font, 100, width);
    auto label = std::make_shared<ui::Label>(ui::Rect{15, 15, width, size.height}, text);
    label->setFont(font);
    label->setTextColor(ui::Color::black());
    label->setNumberOfLines(100);
    label->setBackgroundColor(ui::Color::clear());
    // 15 above the text and 20 below it: text 18 high makes a header 53 high.
    headerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width + 30, 15 + size.height + 20});
    headerView_->setBackgroundColor(ui::Color::clear());
    headerView_->addSubview(label);
    return headerView_.get();
}

void MNCompanionMessagesViewController::startPartnerLoginFlow() {
    // One flow serves the whole life of the screen, so a repeated call starts the same object
    // again.
    if (!partnerLoginFlow_) {
        partnerLoginFlow_ = std::make_shared<MNPartnerLoginFlow>();
        if (auto* nav = navigationController()) partnerLoginFlow_->setNavigationController(ui::Weak<ui::NavigationController>(nav));
        partnerLoginFlow_->setDelegate(ui::Weak<MNPartnerLoginFlowDelegate>(this));
    }
    partnerLoginFlow_->start();
}

void MNCompanionMessagesViewController::loadProfileVC() {
    // Coming back from the profile would refetch the messages; a finished update refreshes through
    // the delegate method below instead.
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
    // The room is left and the requests are cancelled before closing, since the destructor does
    // not leave the room.
    leaveRoom();
    cancelAllNetworkRequests();
    dismissViewController(true);
}

void MNCompanionMessagesViewController::didEnterBackground() {
    // A skip still pending is dropped, so the next appearance updates fully. The room left here is
    // joined again after the next successful getMessages.
    skipUpdate_ = false;
    leaveRoom();
    cancelAllNetworkRequests();
}

void MNCompanionMessagesViewController::cancelAllNetworkRequests() {
    composer_->cancel();
    // Goes through replaceFetch rather than the task member, so that the mark of a running
    // older-page fetch is cleared as well.
    replaceFetch(nullptr);
    deleteTask_.set(nullptr);
    // A cancelled request reports nothing: its covers go here, the text and the photo stay.
    if (deleteLoadingView_) deleteLoadingView_->removeFromSuperview();
}

void MNCompanionMessagesViewController::replaceFetch(std::shared_ptr<MNServiceTask> task) {
    // A replaced request reports nothing, so its own callbacks could not clear this flag. Left
    // set, it would keep willDisplayCell from ever asking for older messages again.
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
    // Without a signed-in user no message counts as own; comparing alone would match an empty id
    // with a sender whose id is empty.
    return !own.empty() && message.fromUserInfo && message.fromUserInfo->uniqueID == own;
}

// Common path of the three kinds of fetch, which share one task slot: a new fetch replaces the one
// before. Both replies first pass through finish, which empties the slot and tells whether the
// screen still exists.
void MNCompanionMessagesViewController::fetch(const std::string& afterID, const std::string& beforeID,
                                              std::function<void(const MNCompanionMessagePage&)> done,
                                              std::function<void()> failed) {
    ui::Weak<MNCompanionMessagesViewController> self(this);
    // A bad id fails before the call returns; its task is then already over.
    auto ended = std::make_shared<bool>(false);
    auto finish = [self, ended] {
        *ended = true;
        auto* s = self.get();
        // Sets the slot directly, because replaceFetch would clear isFetchingPreviousMessages_
        // before the older page has been put into the table.
        if (s) s->fetchMessagesTask_.set(nullptr);
        return s != nullptr;
    };
    auto task = dataShare().fetchCompanionMessagesAfterID(
        afterID, beforeID,
        [finish, done](const MNCompanionMessagePage& page) {
            // The callers' callbacks capture a plain this; they run only after finish has found
            // the screen alive.
            if (finish() && done) done(page);
        },
        [finish, failed](const foundation::Error&) {
            if (finish() && failed) failed();
        });
    // When the reply came during the call, storing the finished task would make a fetch seem to be
    // running for good.
    replaceFetch(*ended ? nullptr : std::move(task));
}

void MNCompanionMessagesViewController::getMessages() {
    // "0" on both sides sets no limit, which asks for the newest page.
    fetch(
        "0", "0", [this](const MNCompanionMessagePage& page) { postProcessingAfterSuccessfulFetchOfMessages(page); },
        [this] {
            // Also set when an earlier load had succeeded: the composer is hidden and arriving
            // messages are ignored until a later fetch succeeds.
            messagesFetchStatus_ = 2;
            updateUI();
            showServiceErrorAlert();
        });
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfMessages(const MNCompanionMessagePage& page) {
    // Does nothing when the room is already joined, so repeated loads do not subscribe twice.
    joinRoom();
    account().setCompanionMessagesUnreadCount(0);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    // With nothing shown there is no message to page back from.
    shouldLoadPrevious_ = page.shouldLoadPrevious && !page.companionMessages.empty();
    messages_ = page.companionMessages;
    setPartnerLastMessageID();
    messagesFetchStatus_ = 1;
    // Both tables are renewed before the reload, because the table asks for heights and expanded
    // states while it rebuilds its rows.
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
    scrollToEndOfMessages();
    // Runs last, as it reads the status set above to show the composer and take away the loading
    // cover.
    updateUI();
}

void MNCompanionMessagesViewController::getOlderMessages() {
    // Paging back needs the id of the oldest shown message. Without one the loading row is
    // removed, or showing it would ask again.
    if (messages_.empty() || !messages_.front().uniqueID) {
        shouldLoadPrevious_ = false;
        reloadTable();
        return;
    }
    fetch(
        "0", *messages_.front().uniqueID,
        [this](const MNCompanionMessagePage& page) {
            // The flag is cleared after the reload and the scrolling, so that the loading row
            // shown meanwhile does not start a second fetch.
            postProcessingAfterSuccessfulFetchOfOlderMessages(page);
            isFetchingPreviousMessages_ = false;
        },
        [this] {
            isFetchingPreviousMessages_ = false;
            // Takes the loading row away. If it stayed, its next display would fetch again and
            // could repeat the alert.
            shouldLoadPrevious_ = false;
            reloadTable();
            showErrorFetchingOlderMessagesAlert();
        });
    // Set once the fetch runs: replacing a fetch clears it.
    isFetchingPreviousMessages_ = fetchMessagesTask_.get() != nullptr;
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfOlderMessages(const MNCompanionMessagePage& page) {
    shouldLoadPrevious_ = page.shouldLoadPrevious;
    // Messages already shown are left out, and those without an id are kept since they cannot be
    // compared. Only the ones really added count in the row shift below.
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
    // How far the row's top lies below the top of the visible area: a row at 500 with the table
    // scrolled to 480 gives 20.
    const double offset = edge - tbView_->contentOffset().y;
    reloadTable();
    // The old top row has moved down by the number of added messages: 20 added and row 3 on top
    // make it row 23.
    const int row = fetched + topRow;
    // With nothing added and no message row visible this is -1, and there is no row to return to.
    if (row < 0 || row >= static_cast<int>(messages_.size())) return;
    tbView_->scrollToRow({1, row}, ui::TableViewScrollPosition::Top, false);
    const ui::Point at = tbView_->contentOffset();
    // The scroll put the row exactly at the top; taking the offset off restores its old distance.
    // If it now starts at 1500, scrolling to 1480 leaves it 20 below the top, as before.
    tbView_->setContentOffset({at.x, at.y - offset}, false);
}

void MNCompanionMessagesViewController::getNewMessagesSinceLastFetch() {
    // Asks for what follows the partner's newest shown message. No failure callback is given, so a
    // failed fetch shows no alert and leaves the list as it is.
    fetch(partnerLastMessageID_, "0",
          [this](const MNCompanionMessagePage& page) { postProcessingAfterSuccessfulFetchOfNewMessages(page); }, nullptr);
}

void MNCompanionMessagesViewController::postProcessingAfterSuccessfulFetchOfNewMessages(const MNCompanionMessagePage& page) {
    account().setCompanionMessagesUnreadCount(0);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    // The page may hold messages already shown, such as own posts made after the partner's last
    // one, so known ids are skipped. One without an id is left out, since a later page could not
    // tell that it is already there.
    for (const auto& message : page.companionMessages)
        if (message.uniqueID && !messageWithIDExists(*message.uniqueID)) messages_.push_back(message);
    setPartnerLastMessageID();
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
    scrollToEndOfMessages();
}

void MNCompanionMessagesViewController::companionMessageReceived() {
    // Before the first page is loaded there is nothing to add to.
    if (messagesFetchStatus_ == 1) getNewMessagesSinceLastFetch();
}

void MNCompanionMessagesViewController::setPartnerLastMessageID() {
    // "0" stays when the partner has no message with an id in the list, so the next fetch is not
    // limited by a message. For ids 5 (partner), 6 and 7 (both own) the result is "5".
    partnerLastMessageID_ = "0";
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (isOwnMessage(*it) || !it->uniqueID) continue;
        partnerLastMessageID_ = *it->uniqueID;
        return;
    }
}

bool MNCompanionMessagesViewController::messageWithIDExists(const std::string& uniqueID) const {
    // A shown message without an id never matches, as an empty optional is not equal to a string.
    return std::any_of(messages_.begin(), messages_.end(),
                       [&uniqueID](const MNCompanionMessage& m) { return m.uniqueID == uniqueID; });
}

// ---- Realtime ----------------------------------------------------------------------------------

void MNCompanionMessagesViewController::joinRoom() {
    // channel_ holds the name of the joined room and is empty outside one.
    if (channel_) return;
    auto* pusher = MNRealTimeService::sharedService().pusher();
    const std::string user = signedInUserID();
    // Returns without marking the room as joined, so the next successful getMessages tries again.
    if (!pusher || user.empty()) return;
    const std::string name = kChannelPrefix + user;
    // Marks the handler bound below with this join. Starting from 0, the first join is 1, leaving
    // makes it 2 and the next join 3, so a handler from the first join no longer matches.
    const unsigned generation = ++roomGeneration_;
    ui::Weak<MNCompanionMessagesViewController> self(this);
    pusher->bind(name, kRealtimeEvent, [self, generation](const nlohmann::json& data) {
        // The work moves to the main loop with its own copy of the data, because the reference may
        // not outlast the event. The room is checked there, since it may have been left while the
        // block was waiting.
        foundation::dispatchMain([self, generation, data] {
            auto* s = self.get();
            if (s && s->channel_ && s->roomGeneration_ == generation) s->realtimeMessageArrived(data);
        });
    });
    // Subscribed after binding, so the handler is in place before the first event.
    pusher->subscribe(name);
    channel_ = name;
}

void MNCompanionMessagesViewController::leaveRoom() {
    if (!channel_) return;
    // Unsubscribed also while disconnected: a left room must not come back with a reconnection.
    if (auto* pusher = MNRealTimeService::sharedService().pusher()) pusher->unsubscribe(*channel_);
    channel_.reset();
    // Makes events that are already queued for the left room fail the check in joinRoom's handler,
    // even after a new join.
    ++roomGeneration_;
}

void MNCompanionMessagesViewController::realtimeMessageArrived(const nlohmann::json& data) {
    if (messagesFetchStatus_ != 1) return;
    const nlohmann::json none;
    // The key is tested first because reading a missing key of a constant JSON object is
    // undefined. Any other payload is read as null.
    const nlohmann::json& object = data.is_object() && data.contains("companion_message") ? data["companion_message"] : none;
    const MNCompanionMessage message = MNCompanionMessage::initWithDictionary(object);
    if (!message.uniqueID) return;
    // Each message names the one before it. If 11 is the newest shown and 13 arrives naming 12,
    // then 12 was missed.
    if (message.previousID && !messageWithIDExists(*message.previousID)) {
        // A message is missing between the shown ones and this one: the fetch brings both.
        getNewMessagesSinceLastFetch();
        return;
    }
    // The composer or a fetch may have added the message before the event came.
    if (messageWithIDExists(*message.uniqueID)) return;
    addMessage(message);
    partnerLastMessageID_ = *message.uniqueID;
}

// ---- The list ----------------------------------------------------------------------------------

double MNCompanionMessagesViewController::heightForMessage(const std::string& text, bool withImage) const {
    const double contentWidth = contentSubview_ ? contentSubview_->bounds().width : ApplicationFrameSize().width;
    // The text gets the content width less 93, so 282 of 375. This must agree with the room the
    // bubble leaves for text, or rows come out too high or too low.
    const gfx::Size size = TextSizeForLinkLabel(text, ui::Font::systemFont(kMessageFontSize), 1000, contentWidth - 93);
    // 50 in all is added around the text: text 18 high makes 68.
    double height = size.height + 25 + 6 + 19;
    // A photo adds the screen width less 85: 290 on a 375 wide screen, so the row above becomes
    // 358.
    if (withImage) height += ApplicationFrameSize().width - 90 + 5;
    return std::max(height, kMinimumRowHeight);
}

void MNCompanionMessagesViewController::precomputeRowHeightsNeeded() {
    // The heights match messages_ by index, so this runs after any change that moves rows or
    // alters their text.
    rowSizeArray_.clear();
    for (const auto& message : messages_)
        rowSizeArray_.push_back(heightForMessage(message.content.value_or(""), message.mediumImageURLString.has_value()));
}

void MNCompanionMessagesViewController::precomputeExpandedStatus() {
    // Collapses all rows. The states are keyed by row number, so after an insertion or a deletion
    // an old key would belong to another message.
    expandedStatusDict_.clear();
    for (int row = 0; row < static_cast<int>(messages_.size()); ++row) expandedStatusDict_[rowKey({1, row})] = false;
}

bool MNCompanionMessagesViewController::isRowExpanded(ui::IndexPath indexPath) const {
    // A row without an entry counts as collapsed.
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
    // The message, its height and its state are added before insertRows, because the table asks
    // for the new row's count, height and cell when it is inserted.
    messages_.push_back(message);
    rowSizeArray_.push_back(heightForMessage(message.content.value_or(""), message.mediumImageURLString.has_value()));
    const ui::IndexPath path{1, static_cast<int>(messages_.size()) - 1};
    expandedStatusDict_[rowKey(path)] = false;
    if (!tbView_) return;
    tbView_->insertRows({path}, ui::TableViewRowAnimation::Bottom);
    // Scrolls with animation, unlike the jump to the end after a fetch, since a single row slides
    // in here.
    tbView_->scrollToRow(path, ui::TableViewScrollPosition::Bottom, true);
}

void MNCompanionMessagesViewController::updateCompanionMessage(const MNCompanionMessage& message) {
    // Only the text is taken over; date, sender and photo stay as shown. The test for an id keeps
    // a message without one from matching others without one.
    for (auto& shown : messages_)
        if (message.uniqueID && shown.uniqueID == message.uniqueID) shown.content = message.content;
    // The new text may need another height, so the rows are measured again; this also closes an
    // expanded row.
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
}

void MNCompanionMessagesViewController::deleteCompanionMessage(const MNCompanionMessage& message) {
    // Two empty optionals compare equal, so without the id test a message lacking an id would
    // remove all the others that lack one.
    std::erase_if(messages_, [&message](const MNCompanionMessage& m) { return message.uniqueID && m.uniqueID == message.uniqueID; });
    // The remembered id may belong to the message just removed, so it is found again from what is
    // left.
    setPartnerLastMessageID();
    precomputeRowHeightsNeeded();
    precomputeExpandedStatus();
    reloadTable();
}

// ---- Table -------------------------------------------------------------------------------------

int MNCompanionMessagesViewController::numberOfRows(ui::TableView&, int section) {
    // Section 0 holds the loading row while older messages remain; section 1 holds the messages,
    // oldest first.
    if (section == 0) return shouldLoadPrevious_ ? 1 : 0;
    return static_cast<int>(messages_.size());
}

std::optional<double> MNCompanionMessagesViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 0) return kLoadingRowHeight;
    // Covers a row that has no measured height yet.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rowSizeArray_.size())) return kMinimumRowHeight;
    return rowSizeArray_[indexPath.row] + (isRowExpanded(indexPath) ? kExpandedExtraHeight : 0);
}

WTChatMessage MNCompanionMessagesViewController::chatMessageForRow(int row) const {
    WTChatMessage chat;
    // An out-of-range row gives an empty chat message instead of reading past the list.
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
            // The indicator stays visible even when stopped, so a reused cell never looks empty.
            indicator->setHidesWhenStopped(false);
            indicator->sizeToFit();
            indicator->setCenter({table.bounds().width / 2, kLoadingRowHeight / 2});
            cell->contentView().addSubview(indicator);
        }
        // Started for new and reused cells alike; a cell without the indicator is returned as it
        // is.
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
        // The tag is how the bubble is found again when the table hands the cell out for another
        // row.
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
    // Asks heightForRow, so the bubble gets the extra height of an expanded row and fills the cell
    // exactly.
    const double height = heightForRow(table, indexPath).value_or(kMinimumRowHeight);
    bubble->setFrame({0, 0, table.bounds().width, height});
    bubble->setDisplayType(0);
    // What depends on the row is set on each use, because a reused bubble still holds the message
    // of its former row.
    bubble->setChatMessage(chatMessageForRow(indexPath.row));
    bubble->setIsExpanded(isRowExpanded(indexPath));
    bubble->setIndexPath(indexPath);
    bubble->setDelegate(ui::Weak<WTConversationViewDelegate>(this));
    bubble->setNeedsLayout();
    bubble->layoutIfNeeded();
    return cell;
}

void MNCompanionMessagesViewController::willDisplayCell(ui::TableView&, ui::TableViewCell&, ui::IndexPath indexPath) {
    // The loading row coming into view is what asks for the next older page. The flag keeps it to
    // one request while it scrolls in and out.
    if (indexPath.section == 0 && !isFetchingPreviousMessages_) getOlderMessages();
}

void MNCompanionMessagesViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Own messages alone can be expanded; a tap on another row just loses its selection.
    if (indexPath.section == 1 && indexPath.row < static_cast<int>(messages_.size()) &&
        isOwnMessage(messages_[indexPath.row])) {
        expandedStatusDict_[rowKey(indexPath)] = !isRowExpanded(indexPath);
        // Reloading the row makes the table ask for its height again, now with or without
        // kExpandedExtraHeight.
        table.reloadRows({indexPath}, ui::TableViewRowAnimation::None);
    }
    table.deselectRow(indexPath, true);
}

// ---- Editing and deleting ----------------------------------------------------------------------

void MNCompanionMessagesViewController::conversationViewDidEditPost(WTConversationView&, const ui::IndexPath& indexPath) {
    // The editor covers this screen; the edited text comes back through didFinishEditingItem, so
    // the return needs no refetch.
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
    // The item may hold another kind of entry; anything but a companion message is ignored.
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
    // Takes the id and empties the member in one step, so a confirmation is used once.
    const std::optional<std::string> id = std::exchange(deleteMessageID_, std::nullopt);
    if (!id) return;
    const auto shown = std::find_if(messages_.begin(), messages_.end(), [&id](const MNCompanionMessage& m) {
        return m.uniqueID == id;
    });
    // Looked up again, since the message may have left the list while the sheet was open. Only own
    // messages are deleted.
    if (shown == messages_.end() || !isOwnMessage(*shown)) return;
    // A copy, because the list may change while the request runs and the reference would not
    // survive that.
    const MNCompanionMessage message = *shown;
    // Covers the navigation controller's view when there is one, so the bar's buttons are blocked
    // too while the request runs.
    ui::View* cover = navigationController() ? navigationController()->view().get() : view().get();
    deleteLoadingView_ = std::make_shared<MNLoadingView>(cover->bounds());
    cover->addSubview(deleteLoadingView_);
    ui::Weak<MNCompanionMessagesViewController> self(this);
    // The message leaves the list only after the service has confirmed; on failure it stays and
    // the alert is shown.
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
    // The link opens on top of this screen, and coming back should find the list where it was.
    skipUpdate_ = true;
    AppServices::current()->openLinkByPushing(url, navigationController());
}

// ---- Action sheets -----------------------------------------------------------------------------

void MNCompanionMessagesViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kDeleteSheetTag) {
        // Any other button forgets the id, so a later deleteItem cannot act on an abandoned
        // choice.
        if (isDeleteButton(sheet, buttonIndex)) deleteItem();
        else deleteMessageID_.reset();
    }
}

// ---- Alerts ------------------------------------------------------------------------------------

void MNCompanionMessagesViewController::showServiceErrorAlert() { ShowAlert(Localized("Error"), NetworkFailureMessage()); }

void MNCompanionMessagesViewController::showErrorFetchingOlderMessagesAlert() {
    ShowAlert(Localized("Error"), Localized("There was a problem getting older messages."));
}

void MNCompanionMessagesViewController::showTimeSkewedErrorAlert() {
    // Without a connection the clock message would send the user to the wrong setting, so that
    // case is reported first.
    if (!IsInternetReachable()) {
        ShowAlert(Localized("Error"), Localized("No internet connection."));
        return;
    }
    ShowAlert(Localized("Error"),
              Localized("Your post could not be completed because your device's date is incorrect. Please go to your "
                        "device's Settings/General/Date&Time to correct your date and try again."));
}
