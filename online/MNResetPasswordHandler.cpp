/*
 * Requests a password reset for an email address and shows the outcome as an alert. An empty
 * address first brings up an entry alert, whose answer joins the same request path. Each request
 * gets its own number from run_, and its reply is handled on the main loop only while that number
 * is current, so a newer request or cancel() silences the older one. The loading view covers the
 * parent view in the meantime, and every ending takes it off.
 */
#include "online/MNResetPasswordHandler.h"

#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TextField.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {
// The reply's "response" "status" as a number (an integer or a text of digits), if it has one.
std::optional<std::int64_t> replyStatus(const nlohmann::json& reply) {
    // Each level is checked before it is read, so a reply of another shape gives no status instead
    // of an exception.
    const auto& response = mnjson::member(reply, "response");
    if (!response.is_object()) return std::nullopt;
    const auto& status = mnjson::member(response, "status");
    // The text "200" and the number 200 therefore give the same status.
    return status.is_string() ? mnjson::wholeNumber(status) : mnjson::integer(status);
}

void showPlainAlert(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}
} // namespace

MNResetPasswordHandler::~MNResetPasswordHandler() { cancel(); }

MNLoadingView& MNResetPasswordHandler::loadingView() {
    if (!loadingView_) loadingView_ = std::make_shared<MNLoadingView>(ui::Rect{0, 0, 320, 480});
    return *loadingView_;
}

void MNResetPasswordHandler::resetPasswordOf(const std::string& email, ui::Weak<ui::View> view) {
    // Stored before the branch, because an address typed into the alert reaches the request later
    // and still needs the view for its loading cover.
    parentView_ = view;
    if (email.empty())
        showEmailEntryAlert();
    else
        resetPasswordOf(email);
}

void MNResetPasswordHandler::showEmailEntryAlert() {
    auto alert = std::make_shared<ui::AlertView>(Localized("Enter Account Email"), "", this, Localized("Cancel"),
                                                 std::vector<std::string>{Localized("Send")});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    alert->show();
}

void MNResetPasswordHandler::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Cancel takes index 0 and "Send" index 1, so anything but 1 ends the matter without a
    // request.
    if (buttonIndex != 1) return;
    auto* field = alert.textField(0);
    const std::string text = field ? field->text() : std::string();
    // Sending an empty field asks again, until the user enters something or cancels.
    if (text.empty())
        showEmailEntryAlert();
    else
        resetPasswordOf(text);
}

void MNResetPasswordHandler::resetPasswordOf(const std::string& email) {
    const std::uint64_t run = ++run_;
    // If the parent view is gone the request is still sent, just without a loading view.
    if (auto* parent = parentView()) {
        loadingView();
        parent->addSubview(loadingView_);
    }
    ui::Weak<MNResetPasswordHandler> weak(this);
    setResetPasswordTask(MNAccountService::sharedService().resetPasswordForEmail(
        email,
        [weak, run](const nlohmann::json& reply) {
            // The reply is captured by copy, since the reference is only sure to be valid during
            // the callback while the block runs later.
            foundation::dispatchMain([weak, run, reply] {
                if (auto* self = weak.get(); self && self->run_ == run) self->replied(reply);
            });
        },
        [weak, run](const foundation::Error&) {
            foundation::dispatchMain([weak, run] {
                if (auto* self = weak.get(); self && self->run_ == run) self->failed();
            });
        }));
}

void MNResetPasswordHandler::replied(const nlohmann::json& reply) {
    removeLoadingView();
    const auto status = replyStatus(reply);
    // A reply without a status tells nothing of the account: it is no success.
    if (!status) {
        failed();
        return;
    }
    // A status of 200 passes as success, while 201 and everything above it is reported as an
    // unknown address.
    if (*status < 201) {
        // The address shown is the one in the reply, not the one typed; if it is missing or not
        // text, the message has an empty gap there.
        const auto& email = mnjson::member(mnjson::member(reply, "response"), "email");
        showPlainAlert("", FillFormat(Localized("Please check your email %@ for the reset password link."),
                                              {email.is_string() ? email.get<std::string>() : std::string()}));
    } else {
        showPlainAlert("", Localized("This email does not have an account associated with it."));
    }
}

void MNResetPasswordHandler::failed() {
    // Repeats the removal when called from replied(), but is needed when the request itself failed
    // and came straight here.
    removeLoadingView();
    ShowNetworkFailureAlert();
}

void MNResetPasswordHandler::cancel() {
    // Raised before the task is dropped, so a reply already on its way to the main loop is
    // ignored. The destructor relies on this method as well.
    ++run_;
    setResetPasswordTask(nullptr);
    removeLoadingView();
}

void MNResetPasswordHandler::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}
