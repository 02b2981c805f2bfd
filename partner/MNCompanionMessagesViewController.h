#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/ImageCropper.h"
#include "community/MNEditorViewController.h"
#include "community/MNMediaItemUploader.h"
#include "community/views/WTConversationView.h"
#include "online/MNCompanionMessage.h"
#include "online/MNOnlineProfileViewController.h"
#include "online/MNPartnerLoginFlow.h"
#include "online/MNServiceTaskHolder.h"
#include "partner/CompanionMessageComposer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MNLoadingView;
class MNLoggingInView;
class MNNoInternetView;
class MNRoundedRectView;
class MNStatusFullView;

// The conversation between the user and the partner she shares data with: chat bubbles of both
// sides, oldest first, paging back through older messages, new ones from the realtime channel
// and from push messages, the user's own messages edited and deleted, and the composer at the
// bottom (text that grows with its lines, one square photo stored privately in three sizes).
// The account's state decides what shows: the conversation only while the account is active
// with an accepted invitation. Everything runs on the main loop; requests are cancelled when
// the screen leaves, goes to the background or goes away.
class MNCompanionMessagesViewController : public ui::ViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public ui::ActionSheetDelegate,
                                          public MNEditorViewControllerDelegate,
                                          public WTConversationViewDelegate,
                                          public MNPartnerLoginFlowDelegate,
                                          public MNOnlineProfileViewControllerDelegate {
public:
    static constexpr int kDeleteSheetTag = 100;
    static constexpr int kBubbleTag = 100;
    static constexpr int kLoadingIndicatorTag = 1;
    static constexpr double kLoadingRowHeight = 20;
    static constexpr double kExpandedExtraHeight = 28;
    static constexpr double kMinimumRowHeight = 60;
    static constexpr double kMessageFontSize = 15;
    static constexpr const char* kProfileButtonLabel = "Profile";
    static constexpr const char* kRealtimeEvent = "companion-message-create";

    explicit MNCompanionMessagesViewController(std::string interfaceFile = "MNCompanionMessagesViewController");
    ~MNCompanionMessagesViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // ---- The conversation ----
    const std::vector<MNCompanionMessage>& messages() const { return messages_; }
    const std::vector<double>& rowSizeArray() const { return rowSizeArray_; }
    bool isRowExpanded(ui::IndexPath indexPath) const;
    unsigned messagesFetchStatus() const { return messagesFetchStatus_; }
    bool shouldLoadPrevious() const { return shouldLoadPrevious_; }
    bool isFetchingPreviousMessages() const { return isFetchingPreviousMessages_; }
    const std::string& partnerLastMessageID() const { return partnerLastMessageID_; }
    // The wire name of the subscribed channel; none while not subscribed.
    const std::optional<std::string>& channel() const { return channel_; }
    bool skipUpdate() const { return skipUpdate_; }
    void setSkipUpdate(bool skip) { skipUpdate_ = skip; }
    const std::shared_ptr<MNServiceTask>& fetchMessagesTask() const { return fetchMessagesTask_.get(); }
    void setFetchMessagesTask(std::shared_ptr<MNServiceTask> task) { fetchMessagesTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& deleteTask() const { return deleteTask_.get(); }
    void setDeleteTask(std::shared_ptr<MNServiceTask> task) { deleteTask_.set(std::move(task)); }
    MNPartnerLoginFlow* partnerLoginFlow() const { return partnerLoginFlow_.get(); }

    // ---- Views (what the interface file holds, built in code) ----
    ui::TableView* tbView() const { return tbView_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::View* loadingView() const { return loadingView_.get(); }
    MNLoggingInView* loggingInView() const { return loggingInView_.get(); }
    MNNoInternetView* noInternetConnectionView() const { return noInternetConnectionView_.get(); }
    ui::View* headerView();
    MNStatusFullView& statusView();
    bool isStatusViewShown() const;
    ui::Button* profileButton() const { return profileButton_.get(); }
    MNLoadingView* deleteLoadingView() const { return deleteLoadingView_.get(); }

    // ---- The composer ----
    CompanionMessageComposer& composer() const { return *composer_; }

    // ---- Life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void updateUI();
    void updateUIWithUserState();
    void startPartnerLoginFlow();
    void loadProfileVC();
    void done();
    void didEnterBackground();
    void cancelAllNetworkRequests();

    // ---- Loading ----
    void getMessages();
    void postProcessingAfterSuccessfulFetchOfMessages(const MNCompanionMessagePage& page);
    void getOlderMessages();
    void postProcessingAfterSuccessfulFetchOfOlderMessages(const MNCompanionMessagePage& page);
    void getNewMessagesSinceLastFetch();
    void postProcessingAfterSuccessfulFetchOfNewMessages(const MNCompanionMessagePage& page);
    void companionMessageReceived();
    void setPartnerLastMessageID();
    bool messageWithIDExists(const std::string& uniqueID) const;

    // ---- Realtime ----
    void joinRoom();
    void leaveRoom();
    // The event's data ({"companion_message": ...}) as the channel delivers it.
    void realtimeMessageArrived(const nlohmann::json& data);

    // ---- The list ----
    double heightForMessage(const std::string& text, bool withImage) const;
    void precomputeRowHeightsNeeded();
    void precomputeExpandedStatus();
    void scrollToEndOfMessages();
    void addMessage(const MNCompanionMessage& message);
    void updateCompanionMessage(const MNCompanionMessage& message);
    void deleteCompanionMessage(const MNCompanionMessage& message);
    // The chat message the bubble of a row shows.
    WTChatMessage chatMessageForRow(int row) const;

    // ---- Editing and deleting ----
    void editMessage(ui::IndexPath indexPath);
    void deleteMessage(ui::IndexPath indexPath);
    void deleteItem();
    // The message the open delete confirmation is about; none when no sheet asked.
    const std::optional<std::string>& deleteMessageID() const { return deleteMessageID_; }
    const std::optional<ui::IndexPath>& deleteIndexPath() const { return deleteIndexPath_; }

    // ---- Alerts ----
    void showServiceErrorAlert();
    void showErrorFetchingOlderMessagesAlert();
    void showTimeSkewedErrorAlert();

    // ---- Table ----
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    // ---- Delegates ----
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void didFinishEditingItem(const MNEditedItem& item) override;
    void conversationViewDidTapLinkWithURL(WTConversationView& view, const std::string& url) override;
    void conversationViewDidEditPost(WTConversationView& view, const ui::IndexPath& indexPath) override;
    void conversationViewDidDeletePost(WTConversationView& view, const ui::IndexPath& indexPath) override;
    void profileViewControllerDidFinishUpdate(MNOnlineProfileViewController&) override;

private:
    std::string signedInUserID() const;
    bool isOwnMessage(const MNCompanionMessage& message) const;
    void reloadTable();
    void setStatusMessage(const std::string& message);
    void removeStatusView();
    void dismissLater();
    // Replaces the running fetch. A fetch of older messages that it cancels reports nothing,
    // so the flag that blocks the next one is cleared here.
    void replaceFetch(std::shared_ptr<MNServiceTask> task);
    // One fetch through the task holder; the blocks run on the main loop while the screen lives.
    void fetch(const std::string& afterID, const std::string& beforeID,
               std::function<void(const MNCompanionMessagePage&)> done, std::function<void()> failed);

    std::string interfaceFile_;

    std::vector<MNCompanionMessage> messages_;
    std::vector<double> rowSizeArray_;
    std::map<std::string, bool> expandedStatusDict_;
    unsigned messagesFetchStatus_ = 0;
    bool shouldLoadPrevious_ = false;
    bool isFetchingPreviousMessages_ = false;
    std::string partnerLastMessageID_ = "0";
    std::optional<std::string> channel_;
    std::optional<ui::IndexPath> deleteIndexPath_;
    std::optional<std::string> deleteMessageID_;
    MNServiceTaskHolder fetchMessagesTask_, deleteTask_;
    bool skipUpdate_ = false;
    std::shared_ptr<MNPartnerLoginFlow> partnerLoginFlow_;
    // Bumped by every subscription and by leaving: events of an older one are dropped.
    unsigned roomGeneration_ = 0;

    std::shared_ptr<ui::TableView> tbView_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<MNLoggingInView> loggingInView_;
    std::shared_ptr<MNNoInternetView> noInternetConnectionView_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<MNStatusFullView> statusView_;
    std::shared_ptr<ui::Button> profileButton_;
    std::shared_ptr<MNLoadingView> deleteLoadingView_;

    std::unique_ptr<CompanionMessageComposer> composer_;

    foundation::ObserverToken backgroundObserver_, statusObserver_, receivedObserver_;
};
