#pragma once
// One message of a conversation drawn as a chat bubble: avatar, name, age, linked text, an
// optional photo, the helpful count and, when its row is expanded, the action buttons. Every
// tap goes to the delegate with the bubble's index path; the bubble changes no data itself.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "community/views/MNFullScreenActionView.h"
#include "community/views/WTProfileButton.h"
#include "online/MNManagedImageView.h"
#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

class WTConversationView;

// The message a bubble shows. Every key may be absent; a message with none set is empty and
// shows no bubble frame.
struct WTChatMessage {
    std::optional<MNUserInfo> userInfo;                             // "userInfo": name, avatar
    std::optional<std::string> message;                             // "message", with link placeholders
    foundation::OptionalDate createdDate;                           // "createdDate"
    std::optional<std::string> helpfulVotesCount;                   // "helpfulVotesCount", a number as text
    std::optional<std::string> imageURL;                            // "imageURL": the attached photo
    std::optional<bool> isCurrentUser;                              // "isCurrentUser": the user's own
    std::optional<std::map<std::string, std::string>> includedLinks; // "includedLinks": address -> shown text

    bool empty() const {
        return !userInfo && !message && !createdDate && !helpfulVotesCount && !imageURL && !isCurrentUser &&
               !includedLinks;
    }
};

// Told of the bubble's taps; a delegate that is set answers every method.
class WTConversationViewDelegate : public virtual ui::Object {
public:
    virtual void conversationViewDidTapLinkWithURL(WTConversationView&, const std::string& url) {}
    virtual void conversationViewDidVoteHelpfulPost(WTConversationView&, const ui::IndexPath&) {}
    virtual void conversationViewDidVoteDownPost(WTConversationView&, const ui::IndexPath&) {}
    virtual void conversationViewDidTapMorePost(WTConversationView&, const ui::IndexPath&) {}
    virtual void conversationViewDidReportAbuse(WTConversationView&, const ui::IndexPath&) {}
    virtual void conversationViewDidEditPost(WTConversationView&, const ui::IndexPath&) {}
    virtual void conversationViewDidDeletePost(WTConversationView&, const ui::IndexPath&) {}
};

class WTConversationView : public ui::View, public ui::LinkLabelDelegate, public MNFullScreenActionViewDelegate {
public:
    // Nine pieces of the bubble frame, in this order.
    enum Piece { TopLeft, TopMiddle, TopRight, Left, Middle, Right, BottomLeft, BottomMiddle, BottomRight };
    static constexpr int kPieceCount = 9;
    // What an expanded row adds to its height.
    static constexpr double kExpandedExtraHeight = 28;

    explicit WTConversationView(const ui::Rect& frame);
    ~WTConversationView() override;

    // The message.
    const WTChatMessage& chatMessage() const { return chatMessage_; }
    void setChatMessage(WTChatMessage message);
    const std::string& messageString() const { return messageString_; }
    const std::string& senderString() const { return senderString_; }
    const foundation::OptionalDate& createdDate() const { return createdDate_; }
    const std::string& thumbnailPicURL() const { return thumbnailPicURL_; }
    const std::string& helpfulVotesCount() const { return helpfulVotesCount_; }
    const std::string& postedPicURL() const { return postedPicURL_; }
    bool isCurrentUser() const { return isCurrentUser_; }

    // Configuration.
    // 0 normal, 1 muted (smaller grey text); other values keep the text's look.
    int displayType() const { return displayType_; }
    void setDisplayType(int type) { displayType_ = type; setNeedsLayout(); }
    // Another user's message shows no action buttons, and its photo no action bar.
    bool disabledNonCurrentUserButtons() const { return disabledNonCurrentUserButtons_; }
    void setDisabledNonCurrentUserButtons(bool on) { disabledNonCurrentUserButtons_ = on; }
    bool disabledProfileButton() const { return disabledProfileButton_; }
    void setDisabledProfileButton(bool on);
    // A partner message: the partner's name and photo stand for the author.
    bool forCompanionMessage() const { return forCompanionMessage_; }
    void setForCompanionMessage(bool on) { forCompanionMessage_ = on; }
    const ui::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(ui::IndexPath path) { indexPath_ = path; }
    // Hosts the full-screen photo.
    ui::NavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(ui::Weak<ui::NavigationController> controller) { navigationController_ = controller; }
    WTConversationViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<WTConversationViewDelegate> delegate) { delegate_ = delegate; }

    // Shows the action buttons that fit the message, or hides them all. The owner keeps the
    // state and makes the row taller.
    void setIsExpanded(bool expanded);

    // Subviews.
    ui::ImageView& bubblePiece(Piece piece) { return *pieces_[piece]; }
    ui::Label& senderLabel() { return *senderLabel_; }
    ui::Label& dateLabel() { return *dateLabel_; }
    ui::ImageView& helpfulPointsImageView() { return *helpfulPointsImageView_; }
    ui::Label& helpfulPointsLabel() { return *helpfulPointsLabel_; }
    ui::LinkLabel& messageLabel() { return *messageLabel_; }
    WTProfileButton& profileButton() { return *profileButton_; }
    MNManagedImageView& picImageView() { return *picImageView_; }
    ui::Button& helpfulButton() { return *helpfulButton_; }
    ui::Button& voteDownButton() { return *voteDownButton_; }
    ui::Button& moreButton() { return *moreButton_; }
    ui::Button& editButton() { return *editButton_; }
    ui::Button& deleteButton() { return *deleteButton_; }

    // The message text with "[address]" placeholders replaced by their shown texts, and links
    // over the first occurrence of each shown text.
    static std::string replaceLinksWithString(const std::string& text, const std::map<std::string, std::string>& links);
    static void attachedURLToAttributedLabel(ui::LinkLabel& label, const std::map<std::string, std::string>& links);

    // Actions.
    void voteHelpful();
    void voteDown();
    void tappedMore();
    void reportAbuse();
    void edit();
    void deleteMessage();
    void postedImageTapped(ui::GestureRecognizer& tap);

    void layoutSubviews() override;

    // Link taps and the full-screen photo's choices.
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    void fullscreenActionViewDidSelectHelpful(MNFullScreenActionView&) override { voteHelpful(); }
    void fullscreenActionViewDidSelectVoteDown(MNFullScreenActionView&) override { voteDown(); }
    void fullscreenActionViewDidSelectReport(MNFullScreenActionView&) override { reportAbuse(); }

private:
    std::shared_ptr<ui::Button> makeButton(const ui::Rect& frame, const std::string& title, bool small,
                                           void (WTConversationView::*action)());

    WTChatMessage chatMessage_;
    std::string messageString_;
    std::string senderString_;
    foundation::OptionalDate createdDate_;
    std::string thumbnailPicURL_;
    std::string helpfulVotesCount_;
    std::string postedPicURL_;
    bool isCurrentUser_ = false;

    int displayType_ = 0;
    bool disabledNonCurrentUserButtons_ = false;
    bool disabledProfileButton_ = false;
    bool forCompanionMessage_ = false;
    ui::IndexPath indexPath_;
    ui::Weak<ui::NavigationController> navigationController_;
    ui::Weak<WTConversationViewDelegate> delegate_;

    std::array<std::shared_ptr<ui::ImageView>, kPieceCount> pieces_;
    std::shared_ptr<ui::Label> senderLabel_;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::ImageView> helpfulPointsImageView_;
    std::shared_ptr<ui::Label> helpfulPointsLabel_;
    std::shared_ptr<ui::LinkLabel> messageLabel_;
    std::shared_ptr<WTProfileButton> profileButton_;
    std::shared_ptr<MNManagedImageView> picImageView_;
    std::shared_ptr<ui::Button> helpfulButton_;
    std::shared_ptr<ui::Button> voteDownButton_;
    std::shared_ptr<ui::Button> moreButton_;
    std::shared_ptr<ui::Button> editButton_;
    std::shared_ptr<ui::Button> deleteButton_;
};
