/*
 * Collects two optional names, offers a preview of the invitation text and passes everything on to
 * the data types screen. viewDidLoad() makes the two fields, cellForRow() places one in each row,
 * and the Return key leads from the first to the second. The link in the footer comes back through
 * didSelectLinkWithURL() and opens a text screen filled by emailPreviewText(). next() copies the
 * invite info received from the address screen, adds both names and pushes the following screen.
 */
#include "partner/DataShareInviteNamesTableViewController.h"

#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "partner/DataShareInviteDataTableViewController.h"
#include "partner/DataShareInviteTableViewController.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNTextViewController.h"

using foundation::Localized;

namespace {
// The search goes on behind the inserted value, so a value that contains its own placeholder is
// not replaced again without end. A placeholder found at 5 and replaced by 3 characters resumes at
// 8. The placeholder must not be empty, as it would match at every position and the loop would not
// end.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}
} // namespace

void DataShareInviteNamesTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Invite Your Partner"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    // Next is enabled from the start, since both names may stay empty.
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(Localized("Next"), ui::BarButtonItemStyle::Bordered,
                                                                   this, &DataShareInviteNamesTableViewController::next));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // The same measure as on the address screen: at a frame width of 320 the fields are 150 wide
    // and end 20 before the edge.
    const double width = ApplicationFrameSize().width - 170;
    yourNameTextField_ = std::make_shared<ui::TextField>(ui::Rect{150, 12, width, 21});
    partnerNameTextField_ = std::make_shared<ui::TextField>(ui::Rect{150, 12, width, 21});
    for (auto* field : {yourNameTextField_.get(), partnerNameTextField_.get()}) {
        field->setPlaceholder(Localized("Optional"));
        field->setAutocorrectionType(ui::AutocorrectionType::No);
        // Both fields report to this one delegate, and shouldReturn() tells them apart by address.
        field->setDelegate(this);
    }
}

std::shared_ptr<ui::TableViewCell> DataShareInviteNamesTableViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    // Two rows, each holding its own field: never reused for the other.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, ip.row == 0 ? "YourName" : "PartnerName");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = std::make_shared<ui::Label>(ui::Rect{15, 11, 130, 22},
                                             Localized(ip.row == 0 ? "Your Name" : "Partner's Name"));
    label->setFont(ui::Font::boldSystemFont(17));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.6);
    cell->contentView().addSubview(label);
    // Row 0 holds the user's name and row 1 the partner's; didSelectRow() relies on the same
    // order. The fields have to exist by now, so viewDidLoad() comes first.
    cell->contentView().addSubview(ip.row == 0 ? yourNameTextField_ : partnerNameTextField_);
    return cell;
}

std::shared_ptr<ui::View> DataShareInviteNamesTableViewController::footerView() {
    if (!footerView_) {
        // An unlaid table has no width yet, so the frame width is used instead. The finished
        // footer is kept with the width it got here.
        const double width = tableView()->bounds().width > 0 ? tableView()->bounds().width : ApplicationFrameSize().width;
        footerView_ = DataShareInviteFooterView(
            Localized("You can add your names above so we can personalize the email invitation. View email text. We "
                      "will keep your names private."),
            {}, {{Localized("View email text"), kViewEmailURL}}, this, width, 8);
    }
    return footerView_;
}

std::optional<double> DataShareInviteNamesTableViewController::heightForFooter(ui::TableView&, int) {
    return footerView()->frame().height;
}

std::shared_ptr<ui::View> DataShareInviteNamesTableViewController::viewForFooter(ui::TableView&, int) {
    return footerView();
}

void DataShareInviteNamesTableViewController::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    (ip.row == 0 ? yourNameTextField_ : partnerNameTextField_)->becomeFirstResponder();
}

// Return in the first field moves on to the partner's name; in the second it closes the keyboard.
bool DataShareInviteNamesTableViewController::shouldReturn(ui::TextField& field) {
    if (&field == yourNameTextField_.get())
        partnerNameTextField_->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

void DataShareInviteNamesTableViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    // rfind() with position 0 looks only at the start of the text, so this is a prefix test.
    // kViewEmailURL passes it, and a link of another scheme is ignored.
    if (url.rfind("viewemail:", 0) == 0) loadViewEmailVC();
}

std::string DataShareInviteNamesTableViewController::emailPreviewText() const {
    auto text = foundation::readFile(foundation::Folders::resources() / "partner_email_invite_template.txt");
    if (!text) return "";
    // There may be no current user, in which case the e-mail placeholder is replaced by nothing.
    const auto user = MNAccountService::sharedService().currentUserInfo();
    // The key is tested first because reading a missing key from a const JSON object is undefined,
    // and the type because get() throws on a value that is not text.
    const std::string partnerEmail =
        inviteInfo_.contains("partnerEmail") && inviteInfo_["partnerEmail"].is_string() ? inviteInfo_["partnerEmail"].get<std::string>() : "";
    // The fields are tested for null, so a preview can be made before the view has loaded. "Hi <%
    // partner_name %>" becomes "Hi Sam" for the name Sam, and "Hi " while the field is empty.
    replaceAll(*text, "<% partner_name %>", partnerNameTextField_ ? partnerNameTextField_->text() : "");
    replaceAll(*text, "<% your_name %>", yourNameTextField_ ? yourNameTextField_->text() : "");
    replaceAll(*text, "<% email %>", user ? user->email : "");
    replaceAll(*text, "<% partner_email %>", partnerEmail);
    return *text;
}

// The text is made once, at the tap. Names changed later show up the next time the link is used.
void DataShareInviteNamesTableViewController::loadViewEmailVC() {
    auto preview = std::make_shared<MNTextViewController>("MNTextViewController");
    preview->setContent(emailPreviewText());
    if (auto* nav = navigationController()) nav->pushViewController(preview, true);
}

void DataShareInviteNamesTableViewController::next() { loadDataShareInviteDataVC(); }

void DataShareInviteNamesTableViewController::loadDataShareInviteDataVC() {
    auto data = std::make_shared<DataShareInviteDataTableViewController>(ui::TableViewStyle::Grouped);
    // Working on a copy leaves inviteInfo_ with the address alone, so going back and pressing Next
    // again starts clean with the current names.
    auto info = inviteInfo_;
    // Both keys are set even for empty fields, with "" as the value. The info then holds
    // partnerEmail, partnerName and userName, and the next screen adds sharedDataTypes.
    info["partnerName"] = partnerNameTextField_->text();
    info["userName"] = yourNameTextField_->text();
    data->setInviteInfo(std::move(info));
    if (auto* nav = navigationController()) nav->pushViewController(data, true);
}
