/*
 * Shows a one-row table that invites a partner, above a footer whose link leads an already invited
 * partner to a login form. A tap on the row goes on to the email screen when the account is
 * active, and otherwise raises an alert whose answer is passed to the delegate. A tap on the link
 * comes back through didSelectLinkWithURL, which pushes the form with this screen as its delegate,
 * so the outcome of the login returns here too. The footer is built once and kept, and its phrases
 * are found by searching the localized text.
 */
#include "partner/DataShareInviteTableViewController.h"

#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNCompanionNotifications.h"
#include "partner/DataShareInviteEmailTableViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
const ui::Color kSystemBlue = ui::Color::rgb(0, 122, 255);
constexpr double kFooterFontSize = 15;
constexpr double kFooterInset = 20;

// Works byte by byte and keeps the length, so an offset found in the lowered copy is also valid in
// the original. The cast to unsigned char is needed because std::tolower is undefined for negative
// values, which the bytes of a curly apostrophe can be.
std::string lowercased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

// Measures the text first and sizes the label and its container from that. With a width of 320 the
// label is 280 wide and starts at x = 20.
std::shared_ptr<ui::View> DataShareInviteFooterView(const std::string& text, const std::vector<std::string>& bold,
                                                    const std::vector<std::pair<std::string, std::string>>& links,
                                                    ui::Weak<ui::LinkLabelDelegate> delegate, double width,
                                                    double top) {
    const auto font = ui::Font::systemFont(kFooterFontSize);
    const double labelWidth = width - 2 * kFooterInset;
    const double height = TextSizeForLinkLabel(text, font, 0, labelWidth).height + 1;
    auto label = std::make_shared<ui::LinkLabel>(ui::Rect{kFooterInset, top, labelWidth, height});
    label->setNumberOfLines(0);
    label->setFont(font);
    label->setTextColor(ui::Color::gray());
    label->setBackgroundColor(ui::Color::clear());
    gfx::TextAttributes linkStyle;
    linkStyle.color = kSystemBlue;
    linkStyle.underline = true;
    label->setLinkAttributes(linkStyle);
    label->setDelegate(delegate);

    gfx::TextAttributes base;
    base.font = font;
    base.color = ui::Color::gray();
    gfx::AttributedString attributed(text, base);
    // Bold phrases are matched without regard to case, through this lowered copy; links further
    // down must match exactly.
    const std::string lower = lowercased(text);
    gfx::TextAttributes boldStyle;
    boldStyle.font = ui::Font::boldSystemFont(kFooterFontSize);
    // Marks the first occurrence of each phrase. The empty check matters because find reports an
    // empty string at offset 0; a phrase that isn't in the text is skipped silently.
    for (const auto& shown : bold)
        if (const auto at = lower.find(lowercased(shown)); !shown.empty() && at != std::string::npos)
            attributed.addAttributes({at, shown.size()}, boldStyle);
    // The text is set before the links, since their ranges are offsets into it.
    label->setAttributedText(attributed);
    for (const auto& [shown, url] : links)
        if (const auto at = text.find(shown); !shown.empty() && at != std::string::npos)
            label->addLink(url, {at, shown.size()});

    // With top 0 and a measured text height of 100, the label is 101 high and this view 111, which
    // leaves 10 points below the text.
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, top + height + 10});
    footer->setBackgroundColor(ui::Color::clear());
    footer->addSubview(label);
    return footer;
}

// footerView() looks up the heading and "log in here" as separately localized strings. A
// translation of the last paragraph must therefore contain the translated link phrase letter for
// letter, or the footer has no login link.
std::string DataShareInviteTableViewController::infoText() {
    return Localized("Invite your spouse or partner to view your Menolia data. You can choose which data is shared and "
                     "uninvite your partner at any time. Uninviting your partner will stop them from accessing all "
                     "past and future data.") +
           "\n\n" + Localized("Data Share also enables private messaging between you and your partner from inside your app.") +
           "\n\n\n" + Localized("For Men and Partners:") + "\n" +
           Localized("To view your partner\u2019s data, she must invite you. Once she does, you will receive an email "
                     "with login instructions. If you\u2019ve already received an invitation, use the login/password "
                     "from your email invite to log in here.");
}

void DataShareInviteTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView()->setTableFooterView(footerView());
}

// The width is fixed by the first call, because the view is cached. If the table has no width yet,
// the application frame supplies it. The label gets this screen only as a weak delegate, so the
// footer held here does not keep its own owner alive.
std::shared_ptr<ui::View> DataShareInviteTableViewController::footerView() {
    if (!footerView_) {
        const double width = tableView()->bounds().width > 0 ? tableView()->bounds().width : ApplicationFrameSize().width;
        footerView_ = DataShareInviteFooterView(infoText(), {Localized("For Men and Partners:")},
                                                {{Localized("log in here"), kPartnerLoginURL}}, this, width);
    }
    return footerView_;
}

// The one row never changes, so a reused cell is returned as it is and the texts are set only on a
// new one.
std::shared_ptr<ui::TableViewCell> DataShareInviteTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    if (auto reused = table.dequeueReusableCell("InviteCell")) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "InviteCell");
    cell->textLabel()->setText(Localized("Invite Your Partner"));
    cell->textLabel()->setTextColor(kSystemBlue);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

// The status is read at the moment of the tap. Every status other than active leads to the alert,
// including one that is only passing.
void DataShareInviteTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (MNAccountService::sharedService().accountStatus() == MNAccountStatusActive)
        loadDataShareInviteEmailVC();
    else
        showSignInAlert();
}

void DataShareInviteTableViewController::loadDataShareInviteEmailVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<DataShareInviteEmailTableViewController>(ui::TableViewStyle::Grouped),
                                true);
}

// The alert is kept in alert_ so that the dismissal can be matched to it. A second call replaces
// it, and the answer to the earlier one is then ignored.
void DataShareInviteTableViewController::showSignInAlert() {
    alert_ = std::make_shared<ui::AlertView>("", Localized("To turn on Data Share, you must be signed in with a Menolia account."),
                                             this, Localized("Cancel"), std::vector<std::string>{Localized("Sign in")});
    alert_->show();
}

// Only "Sign in", the first button after Cancel, has an effect; cancelling leaves the screen as it
// was.
void DataShareInviteTableViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (&alert == alert_.get() && buttonIndex == alert.firstOtherButtonIndex())
        sendDataShareInviteTableViewControllerDidRequireLogin();
}

// The delegate is held weakly, so one that has been destroyed counts as none and the screen is
// popped. A living delegate that keeps the empty default method gets the call, and the screen
// stays.
void DataShareInviteTableViewController::sendDataShareInviteTableViewControllerDidRequireLogin() {
    if (auto* d = delegate_.get())
        d->dataShareInviteTableViewControllerDidRequireLogin(*this);
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test. It
// accepts kPartnerLoginURL and ignores other URLs.
void DataShareInviteTableViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    if (url.rfind("partnerlogin:", 0) == 0) loadPartnerLoginVC();
}

// The form is switched to partner login and given its delegate before it is pushed, so it is fully
// set up when it appears.
void DataShareInviteTableViewController::loadPartnerLoginVC() {
    auto form = std::make_shared<MNLoginViewController>("MNLoginViewController");
    form->setPartnerLogin(true);
    form->setDelegate(this);
    if (auto* nav = navigationController()) {
        nav->pushViewController(form, true);
        nav->setNavigationBarHidden(false, true);
    }
}

bool DataShareInviteTableViewController::loginViewControllerDidLogin(MNLoginViewController&) {
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    return true;
}

// Announces the declined invitation once the login is out of the way.
bool DataShareInviteTableViewController::loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) {
    auto* nav = navigationController();
    ui::Weak<DataShareInviteTableViewController> weak(this);
    // The screen is captured weakly because it may be gone when the dismissal ends; the
    // notification then carries a null pointer. Receivers must cast the std::any to a plain
    // DataShareInviteTableViewController pointer, which owns nothing.
    auto post = [weak] {
        foundation::NotificationCenter::defaultCenter().post(MNCompanionDeclinedNotification, nullptr,
                                                             std::any(weak.get()));
    };
    // With a navigation controller the post is handed to the dismissal; without one there is
    // nothing to wait for and it goes out at once.
    if (nav)
        nav->dismissViewController(false, post);
    else
        post();
    return true;
}
