/*
 * Shows one message as a speech bubble with sender, age, helpful votes, text and photo, and a row
 * of buttons under it. The constructor builds the subviews once; setChatMessage stores the
 * message's strings, starts the image loads and asks for layout, and layoutSubviews writes the
 * strings and places what depends on their size. setIsExpanded chooses the buttons by
 * isCurrentUser_, so it has to follow setChatMessage. Presses and link taps go on to the delegate,
 * and a tap on the photo opens an MNFullScreenActionView that reports back to this view.
 */
#include "community/views/WTConversationView.h"

#include <cstdlib>

#include "model/DateFunctions.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;
namespace Resize = ui::Autoresizing;

namespace {

// Same order as the `pieces` table in the constructor. layoutSubviews joins set and name, as in
// "chat_bluebubble_topleft.png", so changing one order alone puts images into the wrong frames.
constexpr const char* kPieceNames[WTConversationView::kPieceCount] = {
    "topleft", "topmiddle", "topright", "left", "middle", "right", "bottomleft", "bottommiddle", "bottomright"};

constexpr double kButtonHeight = 22;
constexpr double kHelpfulWidth = 73;
constexpr double kMoreWidth = 38;

// The integer value of a count sent as text, as the server's digits read it (0 for none).
long countValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

} // namespace

WTConversationView::WTConversationView(const ui::Rect& frame) : ui::View(frame) {
    const double W = frame.width, H = frame.height;
    const double A = ApplicationFrameSize().width;
    setBackgroundColor(ui::Color::white(0.92));

    // The nine frames meet without gaps. A width of 320 gives columns 59 to 82, 82 to 289 and 289
    // to 312; a height of 80 gives rows 1 to 20, 20 to 59 and 59 to 78. When the height changes
    // later, the masks keep the top row, stretch the middle one and move the bottom one.
    const struct {
        ui::Rect frame;
        unsigned resizing;
    } pieces[kPieceCount] = {
        {{59, 1, 23, 19}, Resize::FlexibleRightMargin},
        {{82, 1, W - 113, 19}, Resize::FlexibleRightMargin},
        {{W - 31, 1, 23, 19}, Resize::FlexibleLeftMargin},
        {{59, 20, 23, H - 41}, Resize::FlexibleHeight},
        {{82, 20, W - 113, H - 41}, Resize::FlexibleHeight},
        {{W - 31, 20, 23, H - 41}, Resize::FlexibleHeight},
        {{59, H - 21, 23, 19}, Resize::FlexibleRightMargin | Resize::FlexibleTopMargin},
        {{82, H - 21, W - 113, 19}, Resize::FlexibleRightMargin | Resize::FlexibleTopMargin},
        {{W - 31, H - 21, 23, 19}, Resize::FlexibleLeftMargin | Resize::FlexibleTopMargin},
    };
    for (int i = 0; i < kPieceCount; ++i) {
        auto piece = std::make_shared<ui::ImageView>(pieces[i].frame);
        piece->setAutoresizingMask(pieces[i].resizing);
        piece->setHidden(true);
        addSubview(piece);
        pieces_[i] = piece;
    }

    senderLabel_ = std::make_shared<ui::Label>(ui::Rect{72, 9, 192, 17});
    senderLabel_->setTextColor(ui::Color::black());
    senderLabel_->setFont(ui::Font::systemFont(13));
    addSubview(senderLabel_);

    dateLabel_ = std::make_shared<ui::Label>(ui::Rect{W - 99, 9, 79, 17});
    dateLabel_->setTextColor(ui::Color::darkGray());
    dateLabel_->setTextAlignment(ui::TextAlignment::Right);
    dateLabel_->setFont(ui::Font::systemFont(13));
    addSubview(dateLabel_);

    // Count, thumb and date are chained from the right: a width of 320 puts the date at 221, the
    // thumb at 206 and the count at 151. These are first positions; layoutSubviews moves all three
    // once the texts are known.
    helpfulPointsImageView_ = std::make_shared<ui::ImageView>(ui::Rect{dateLabel_->frame().x - 15, 9, 10, 10});
    helpfulPointsImageView_->setImage(ui::Image::named("thumbsup"));
    addSubview(helpfulPointsImageView_);

    helpfulPointsLabel_ = std::make_shared<ui::Label>(ui::Rect{helpfulPointsImageView_->frame().x - 55, 9, 50, 15});
    helpfulPointsLabel_->setTextColor(ui::Color::black());
    helpfulPointsLabel_->setTextAlignment(ui::TextAlignment::Right);
    helpfulPointsLabel_->setFont(ui::Font::systemFont(11));
    addSubview(helpfulPointsLabel_);

    messageLabel_ = std::make_shared<ui::LinkLabel>(ui::Rect{72, 30, W - 93, 22});
    // layoutSubviews measures the text with the same limit of 1000 lines; keep the two equal, or
    // the measured height may not fit what is drawn.
    messageLabel_->setNumberOfLines(1000);
    messageLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    messageLabel_->setAdjustsFontSizeToFitWidth(false);
    messageLabel_->setFont(ui::Font::systemFont(15));
    messageLabel_->setDelegate(this);
    messageLabel_->setDetectsLinks(true);
    messageLabel_->setLinkAttributes(LinkTextAttributes());
    addSubview(messageLabel_);

    profileButton_ = std::make_shared<WTProfileButton>(ui::Rect{8, 7, 47, 47});
    addSubview(profileButton_);

    // The side comes from the application frame, not from this view: a width of 320 gives 230. The
    // y of 60 holds only until layoutSubviews puts the photo under the text.
    picImageView_ = std::make_shared<MNManagedImageView>(ui::Rect{72, 60, A - 90, A - 90});
    // The tap recognizer added below works only if touches reach this view.
    picImageView_->setUserInteractionEnabled(true);
    picImageView_->setCornerRadius(10);
    picImageView_->setClipsToBounds(true);
    picImageView_->imageView().setContentMode(ui::ContentMode::AspectFill);
    picImageView_->setHidden(true);
    picImageView_->setAccessibilityLabel("Photo");
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, &WTConversationView::postedImageTapped);
    picImageView_->addGestureRecognizer(tap);
    addSubview(picImageView_);

    // First positions only: setIsExpanded sets the frame of each button it shows, which is why
    // Edit and Delete can start with an empty one.
    const double y = bounds().height - 23;
    helpfulButton_ = makeButton({79, y, kHelpfulWidth, kButtonHeight}, "Helpful", true, &WTConversationView::voteHelpful);
    voteDownButton_ = makeButton({167, y, kHelpfulWidth, kButtonHeight}, "Vote Down", true, &WTConversationView::voteDown);
    moreButton_ = makeButton({255, y, kMoreWidth, kButtonHeight}, "...", false, &WTConversationView::tappedMore);
    moreButton_->setBackgroundImage(ui::Image::named("yesbutton_unpressed"));
    moreButton_->setBackgroundImage(ui::Image::named("yesbutton_pressed"), ui::ControlState::Highlighted);
    editButton_ = makeButton({}, "Edit", true, &WTConversationView::edit);
    deleteButton_ = makeButton({}, "Delete", true, &WTConversationView::deleteMessage);
}

WTConversationView::~WTConversationView() { delegate_.reset(); }

// Makes a hidden button, adds it to the view and wires `action` to a touch released inside it.
// `title` is the key given to Localized, and `small` picks a 12 point title instead of 20.
std::shared_ptr<ui::Button> WTConversationView::makeButton(const ui::Rect& frame, const std::string& title, bool small,
                                                           void (WTConversationView::*action)()) {
    auto button = std::make_shared<ui::Button>(frame);
    button->addTarget(this, action, ui::ControlEvent::TouchUpInside);
    button->setBackgroundImage(ui::Image::named("Btn_ChatOptions_unpressed"));
    button->setBackgroundImage(ui::Image::named("Btn_ChatOptions_pressed"), ui::ControlState::Highlighted);
    button->setTitle(Localized(title));
    button->setTitleColor(ui::Color::whiteColor());
    button->titleLabel().setFont(ui::Font::boldSystemFont(small ? 12 : 20));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    button->setHidden(true);
    addSubview(button);
    return button;
}

void WTConversationView::setDisabledProfileButton(bool on) {
    disabledProfileButton_ = on;
    profileButton_->setUserInteractionEnabled(!on);
}

void WTConversationView::setChatMessage(WTChatMessage message) {
    chatMessage_ = std::move(message);
    // Read from the stored message from here on; the parameter has been moved from.
    const auto& m = chatMessage_;
    messageString_ = m.message.value_or("");
    // Both are filled only when the message carries a user, so without clearing them a reused view
    // would keep the previous sender's name and photo address.
    senderString_.clear();
    thumbnailPicURL_.clear();
    if (m.userInfo) {
        // The choice between companion and ordinary identity is made here, when the message is
        // set, and not again at layout.
        senderString_ = forCompanionMessage_ ? m.userInfo->companionDisplayName() : m.userInfo->displayName();
        thumbnailPicURL_ = forCompanionMessage_ ? m.userInfo->companionPhotoURLString : m.userInfo->photoURLString;
    }
    createdDate_ = m.createdDate;
    helpfulVotesCount_ = m.helpfulVotesCount.value_or("");
    postedPicURL_ = m.imageURL.value_or("");
    isCurrentUser_ = m.isCurrentUser.value_or(false);

    profileButton_->setUserInfo(m.userInfo);
    if (!thumbnailPicURL_.empty()) {
        profileButton_->setUrl(thumbnailPicURL_);
        WTManageImageView(profileButton_);
    }

    // Drops the previous message's photo at once, so it cannot show while the new one loads.
    picImageView_->setImage(nullptr);
    if (!postedPicURL_.empty()) {
        picImageView_->setUrl(postedPicURL_);
        WTManageImageView(picImageView_);
    }
    // The labels still hold the old texts at this point; layoutSubviews writes the new ones.
    setNeedsLayout();
}

std::string WTConversationView::replaceLinksWithString(const std::string& text,
                                                       const std::map<std::string, std::string>& links) {
    return ReplaceLinkPlaceholders(text, links);
}

void WTConversationView::attachedURLToAttributedLabel(ui::LinkLabel& label,
                                                      const std::map<std::string, std::string>& links) {
    AttachLinksToLabel(label, links);
}

// Each step builds on the frame set before it: the date at the right edge, thumb and count to its
// left, the sender in the width that remains, then the text and the photo below it. The view's own
// height is not changed here, so whoever sizes the view must leave room for text and photo.
void WTConversationView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double W = bounds().width;

    // Own messages in grey, other users' in blue.
    const std::string set = isCurrentUser_ ? "chat_graybubble_" : "chat_bluebubble_";
    // An empty message shows no bubble; its pieces get their images but stay hidden.
    const bool showFrame = !chatMessage_.empty();
    for (int i = 0; i < kPieceCount; ++i) {
        pieces_[i]->setImage(ui::Image::named(set + kPieceNames[i] + ".png"));
        pieces_[i]->setHidden(!showFrame);
    }

    senderLabel_->setText(senderString_);
    // The age is worked out at layout time, so it does not advance between layouts.
    dateLabel_->setText(RelativeAgeString(createdDate_));
    helpfulPointsLabel_->setText(helpfulVotesCount_);

    ui::Rect date = dateLabel_->frame();
    // The width shrinks to the text, measured against 79, and the right edge stays 20 from the
    // view's: with a width of 320 and a text 40 wide, x is 260.
    date.width = TextSizeForLinkLabel(dateLabel_->text(), dateLabel_->font(), 1, 79).width;
    date.x = W - date.width - 20;
    dateLabel_->setFrame(date);

    ui::Rect sender = senderLabel_->frame();
    // Empty text and "0" both count as no votes. With votes, a date at 260 and a thumb 10 wide put
    // the thumb at 245; a count 14 wide then starts at 229, and a sender starting at 72 gets 229 -
    // 10 - 72 = 147.
    if (countValue(helpfulVotesCount_) >= 1) {
        helpfulPointsImageView_->setHidden(false);
        helpfulPointsLabel_->setHidden(false);
        ui::Rect thumb = helpfulPointsImageView_->frame();
        thumb.x = date.x - (thumb.width + 5);
        thumb.y = 13;
        helpfulPointsImageView_->setFrame(thumb);
        ui::Rect count = helpfulPointsLabel_->frame();
        const gfx::Size text = helpfulPointsLabel_->sizeThatFits(count.size());
        count.width = text.width;
        count.height = text.height;
        count.x = thumb.x - (text.width + 2);
        count.y = 10;
        helpfulPointsLabel_->setFrame(count);
        sender.width = count.x - 10 - sender.x;
    } else {
        helpfulPointsImageView_->setHidden(true);
        helpfulPointsLabel_->setHidden(true);
        // Without votes the sender runs up to the date: 260 - 10 - 72 = 178 in the same example.
        sender.width = date.x - 10 - sender.x;
    }
    senderLabel_->setFrame(sender);

    // The font has to be set before the text is measured below. Any other display type keeps the
    // font and colour already on the label.
    if (displayType_ == 0) {
        messageLabel_->setFont(ui::Font::systemFont(15));
        messageLabel_->setTextColor(ui::Color::black());
    } else if (displayType_ == 1) {
        messageLabel_->setFont(ui::Font::systemFont(13));
        messageLabel_->setTextColor(ui::Color::gray());
    }

    const auto links = chatMessage_.includedLinks.value_or(std::map<std::string, std::string>{});
    // The links are attached to the text as it stands after replacement, so the text goes in
    // first, and both calls need the same map. The height is measured only after that.
    messageLabel_->setText(replaceLinksWithString(messageString_, links));
    attachedURLToAttributedLabel(*messageLabel_, links);
    ui::Rect text = messageLabel_->frame();
    text.y = 30;
    text.height = TextSizeForLinkLabel(messageLabel_->text(), messageLabel_->font(), 1000, text.width).height;
    messageLabel_->setFrame(text);

    // Hidden first, so that a message without a photo does not keep the previous one's view on
    // screen.
    picImageView_->setHidden(true);
    if (!postedPicURL_.empty()) {
        ui::Rect pic = picImageView_->frame();
        // The photo starts 5 below the text: a text 40 high from y = 30 puts it at 75.
        pic.y = text.y + text.height + 5;
        picImageView_->setFrame(pic);
        picImageView_->setHidden(false);
    }
}

// Shows the buttons that fit the message, or none. Positions come from the height at this call and
// layoutSubviews does not touch the buttons, so a new height or another message needs a new call.
void WTConversationView::setIsExpanded(bool expanded) {
    const double y = bounds().height - 36;
    // Hiding all five first clears the other set when the view passes from an own message to
    // another user's.
    for (auto* b : {&helpfulButton_, &voteDownButton_, &moreButton_, &editButton_, &deleteButton_}) (*b)->setHidden(true);
    if (!expanded) return;
    if (isCurrentUser_) {
        // At a width of 320 the bubble runs from 59 to 312; the two buttons leave 26.75 free on
        // either side and 53.5 between them.
        editButton_->setFrame({85.75, y, kHelpfulWidth, kButtonHeight});
        deleteButton_->setFrame({212.25, y, kHelpfulWidth, kButtonHeight});
        editButton_->setHidden(false);
        deleteButton_->setHidden(false);
    } else if (!disabledNonCurrentUserButtons_) {
        // The three buttons stand 15 apart: 79 to 152, 167 to 240, 255 to 293. With
        // disabledNonCurrentUserButtons_ set, another user's message expands without buttons.
        helpfulButton_->setFrame({79, y, kHelpfulWidth, kButtonHeight});
        voteDownButton_->setFrame({167, y, kHelpfulWidth, kButtonHeight});
        moreButton_->setFrame({255, y, kMoreWidth, kButtonHeight});
        helpfulButton_->setHidden(false);
        voteDownButton_->setHidden(false);
        moreButton_->setHidden(false);
    }
}

// Like the handlers after it, this passes the view and indexPath_ to the delegate and does nothing
// when there is none. The shown vote count stays as it is until a new message is set.
void WTConversationView::voteHelpful() {
    if (auto* d = delegate_.get()) d->conversationViewDidVoteHelpfulPost(*this, indexPath_);
}

void WTConversationView::voteDown() {
    if (auto* d = delegate_.get()) d->conversationViewDidVoteDownPost(*this, indexPath_);
}

void WTConversationView::tappedMore() {
    if (auto* d = delegate_.get()) d->conversationViewDidTapMorePost(*this, indexPath_);
}

void WTConversationView::reportAbuse() {
    if (auto* d = delegate_.get()) d->conversationViewDidReportAbuse(*this, indexPath_);
}

void WTConversationView::edit() {
    if (auto* d = delegate_.get()) d->conversationViewDidEditPost(*this, indexPath_);
}

void WTConversationView::deleteMessage() {
    if (auto* d = delegate_.get()) d->conversationViewDidDeletePost(*this, indexPath_);
}

// The delegate gets the URL but no index path, unlike with the button handlers.
void WTConversationView::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    if (auto* d = delegate_.get()) d->conversationViewDidTapLinkWithURL(*this, url);
}

void WTConversationView::postedImageTapped(ui::GestureRecognizer& tap) {
    if (tap.state() != ui::GestureRecognizer::State::Ended) return;
    // The photo is laid over the navigation controller's view, since this view is too small to
    // host it; without that controller the tap does nothing.
    auto* nav = navigationController_.get();
    if (!nav || !nav->view()) return;
    ui::View& host = *nav->view();
    auto photo = std::make_shared<MNFullScreenActionView>(host.bounds());
    photo->setImageURL(postedPicURL_);
    // The same rule as in setIsExpanded: no voting or reporting on own messages, or where those
    // buttons are disabled.
    photo->setShowActionItems(!isCurrentUser_ && !disabledNonCurrentUserButtons_);
    photo->setDelegate(this);
    // Called last because it reads the URL and flag set above. Once `photo` goes out of scope, the
    // host's view tree keeps the view alive; the inset lifts the bar clear of the bottom safe
    // area.
    photo->showInView(host, host.safeAreaInsets().bottom);
}
