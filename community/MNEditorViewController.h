#pragma once
// The text editor for an item already stored on the server (a partner message, or a community
// post, answer, comment or reply). Save sends the new text through the service that owns the
// item and hands the delegate the updated record; Cancel closes without sending.
#include <memory>
#include <string>
#include <variant>

#include "community/service/MNAnswer.h"
#include "community/service/MNComment.h"
#include "community/service/MNConversation.h"
#include "community/service/MNPost.h"
#include "online/MNCompanionMessage.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MNLoadingView;

// What the editor edits ("messageKey", "itemIDKey", "itemTypeKey", "parentIDKey").
struct MNEditorItem {
    std::string message;  // the current text
    std::string itemID;   // the item's server id
    std::string itemType; // one of MNEditorViewController::kItemTypes
    std::string parentID; // its group, post, answer or comment; unused for partner messages
};

// The record the service returned for the edited item.
using MNEditedItem = std::variant<MNPost, MNAnswer, MNComment, MNConversation, MNCompanionMessage>;

class MNEditorViewControllerDelegate : public virtual ui::Object {
public:
    virtual void didFinishEditingItem(const MNEditedItem& item) {}
};

class MNEditorViewController : public ui::ViewController {
public:
    static constexpr const char* kItemTypes[] = {"post_type",
                                                 "answer_type",
                                                 "comment_type",
                                                 "conversationforpost_type",
                                                 "conversationforanswer_type",
                                                 "conversationforcomment_type",
                                                 "companion_message_type"};

    explicit MNEditorViewController(std::string interfaceFile = "MNEditorViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    ~MNEditorViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    const MNEditorItem& itemForEditingDict() const { return item_; }
    void setItemForEditingDict(MNEditorItem item) { item_ = std::move(item); }
    MNEditorViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNEditorViewControllerDelegate> delegate) { delegate_ = delegate; }
    // Whether Save knows how to send an item of the type.
    static bool isEditableItemType(const std::string& type);

    ui::TextView* editTextView() const { return editTextView_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }
    // The running request, if any.
    const std::shared_ptr<MNServiceTask>& editTask() const { return editTask_.get(); }
    // The loading overlay is up.
    bool isSaving() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void save();
    void cancel();

private:
    void finished(const MNEditedItem& item);
    void failed();
    void removeLoadingView();

    std::string interfaceFile_;
    MNEditorItem item_;
    ui::Weak<MNEditorViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TextView> editTextView_;
    std::shared_ptr<MNLoadingView> loadingView_;
    MNServiceTaskHolder editTask_;
};
