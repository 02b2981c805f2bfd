/*
 * Shows a text view filled with an item's message and, on Save, sends the edited text through the
 * service call that the item's type selects from one table. That table also answers
 * isEditableItemType, so the check and the sending cannot drift apart. The service's callbacks hop
 * to the main loop and reach the editor through a weak reference, ending in finished or failed.
 * The task in editTask_ and the overlay in loadingView_ are the shared state: save sets both, and
 * each way out clears both, which is how a late callback is recognised as stale.
 */
#include "community/MNEditorViewController.h"

#include <functional>
#include <map>

#include "community/MNSocialService.h"
#include "online/MNDataShareService.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {

using Done = std::function<void(const MNEditedItem&)>;
using Failure = std::function<void(const foundation::Error&)>;
using Send = std::function<std::shared_ptr<MNServiceTask>(const MNEditorItem&, const std::string& text, Done, Failure)>;

// Adapts the shared Done callback to a service call that reports one concrete record type. The
// record is wrapped in the MNEditedItem variant, and done is captured by value because the request
// outlives this call.
template <class Record>
std::function<void(const Record&)> pass(Done done) {
    return [done](const Record& record) { done(MNEditedItem(record)); };
}

// Each item type's call, with the ids it takes.
const std::map<std::string, Send>& sendersByType() {
    // Built on first use and shared from then on. Each call returns the same map, so save may
    // compare an iterator from one call with end() from another. A new item type needs an entry
    // here and, if its record is new, an alternative in MNEditedItem.
    static const std::map<std::string, Send> table = {
        {"post_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editPostsWithID(i.itemID, i.parentID, text, pass<MNPost>(d), f);
         }},
        {"answer_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editAnswerWithID(i.itemID, i.parentID, text, pass<MNAnswer>(d), f);
         }},
        {"comment_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editCommentWithID(i.itemID, i.parentID, text, pass<MNComment>(d), f);
         }},
        {"conversationforpost_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editConversationWithIDForPostID(i.itemID, i.parentID, text,
                                                                                      pass<MNConversation>(d), f);
         }},
        {"conversationforanswer_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editConversationWithIDForAnswerID(i.itemID, i.parentID, text,
                                                                                        pass<MNConversation>(d), f);
         }},
        {"conversationforcomment_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             return MNSocialService::sharedService().editConversationWithIDForCommentID(i.itemID, i.parentID, text,
                                                                                         pass<MNConversation>(d), f);
         }},
        {"companion_message_type",
         [](const MNEditorItem& i, const std::string& text, Done d, Failure f) {
             // The one entry that leaves parentID out: the message is addressed by its own id
             // alone.
             return MNDataShareService::sharedService().editCompanionMessageWithID(i.itemID, text,
                                                                                   pass<MNCompanionMessage>(d), f);
         }},
    };
    return table;
}

} // namespace

MNEditorViewController::~MNEditorViewController() {
    delegate_.reset();
    editTask_.set(nullptr);
}

bool MNEditorViewController::isEditableItemType(const std::string& type) { return sendersByType().count(type) > 0; }

void MNEditorViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(view()->bounds());
    contentSubview_->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_->setAutoresizesSubviews(true);
    // Starts at the same size as contentSubview_, so the flexible mask keeps it filling that view
    // whenever the layout below resizes it.
    editTextView_ = std::make_shared<ui::TextView>(ui::Rect{0, 0, view()->bounds().width, view()->bounds().height});
    editTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    editTextView_->setFont(ui::Font::systemFont(15));
    editTextView_->setAccessibilityLabel("Text");
    contentSubview_->addSubview(editTextView_);
    view()->addSubview(contentSubview_);
}

void MNEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNEditorViewController::cancel));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Plain, this, &MNEditorViewController::save));
    // The message is copied into the view once. Setting another item after loading changes the
    // type and ids that save uses, but not the text on screen.
    editTextView_->setText(item_.message);
    editTextView_->becomeFirstResponder();
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
}

void MNEditorViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    const double top = topLayoutGuideLength();
    const ui::Rect b = view()->bounds();
    // Keeps the text clear of the bars: with bounds of 320 x 480 and a top guide of 64, the
    // content gets y 64 and height 416.
    contentSubview_->setFrame({0, top, b.width, b.height - top});
}

void MNEditorViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Clearing the task and then the overlay makes a callback still queued on the main loop return
    // early, so no alert or delegate call follows once the editor is leaving.
    editTask_.set(nullptr);
    removeLoadingView();
}

void MNEditorViewController::save() {
    // An unknown type would leave the overlay up for good: check it before anything shows.
    const auto sender = sendersByType().find(item_.itemType);
    if (sender == sendersByType().end()) return;
    MNShowLoadingView(loadingView_, *view());
    ui::Weak<MNEditorViewController> weak(this);
    // The text goes out as it stands, even when empty or unchanged. The callbacks hold only the
    // weak reference, so a running request does not keep a closed editor alive.
    editTask_.set(sender->second(
        item_, editTextView_->text(),
        [weak](const MNEditedItem& item) {
            // The item is copied into the queued block because the reference is good only during
            // the callback. The weak pointer is resolved on the main loop, just before use.
            foundation::dispatchMain([weak, item] {
                if (auto* self = weak.get()) self->finished(item);
            });
        },
        [weak](const foundation::Error&) {
            foundation::dispatchMain([weak] {
                if (auto* self = weak.get()) self->failed();
            });
        }));
}

void MNEditorViewController::finished(const MNEditedItem& item) {
    // A request cancelled meanwhile has nothing more to say.
    if (!editTask_.get()) return;
    // The task is cleared before the delegate is told, so editTask() is already empty and
    // isSaving() false when didFinishEditingItem runs.
    editTask_.set(nullptr);
    removeLoadingView();
    if (auto* d = delegate_.get()) d->didFinishEditingItem(item);
    dismissViewController(true);
}

void MNEditorViewController::failed() {
    // Looks at the overlay as well as the task: should the service hand back no task and still
    // report an error, the overlay is what shows that a save is pending, and it must come down.
    // After a cancel both are gone and the alert is skipped. The editor stays open with its text,
    // so the user can save again.
    if (!editTask_.get() && !isSaving()) return;
    editTask_.set(nullptr);
    removeLoadingView();
    ShowNetworkFailureAlert();
}

void MNEditorViewController::cancel() {
    editTask_.set(nullptr);
    removeLoadingView();
    dismissViewController(true);
}

// The overlay object is kept after it is taken down, so a non-null pointer is not enough; having a
// superview is what counts.
bool MNEditorViewController::isSaving() const { return loadingView_ && loadingView_->superview(); }

void MNEditorViewController::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}
