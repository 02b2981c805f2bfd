/*
 * Lists the account's e-mail campaigns and changes one subscription at a time. The list comes from
 * the account service and only entries that pass isEntry are kept, so the row code can reach into
 * an entry without checking its shape again. A tap marks the row as being processed, locks the
 * table and sends the request; finishChange then unlocks the table and redraws the row, whether
 * the request succeeded or failed. The callbacks hold the controller weakly and do nothing once it
 * is gone.
 */
#include "online/MNEmailPreferencesTableViewController.h"

#include <cmath>

#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
// at() throws when the key is missing, so the entry must have passed isEntry first.
const nlohmann::json& campaign(const nlohmann::json& entry) { return entry.at("email_campaign"); }
} // namespace

MNEmailPreferencesTableViewController::~MNEmailPreferencesTableViewController() { cancelAllNetworkRequests(); }

bool MNEmailPreferencesTableViewController::isEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    const auto it = entry.find("email_campaign");
    return it != entry.end() && it->is_object();
}

// Stricter than isEntry: a listed entry without a title is drawn with an empty label, but a reply
// without one does not replace an entry that may have had a title.
bool MNEmailPreferencesTableViewController::isShowableReply(const nlohmann::json& reply) {
    if (!isEntry(reply)) return false;
    const auto title = campaign(reply).find("title");
    return title != campaign(reply).end() && title->is_string();
}

std::optional<std::int64_t> MNEmailPreferencesTableViewController::campaignID(const nlohmann::json& entry) {
    if (!isEntry(entry)) return std::nullopt;
    const auto& c = campaign(entry);
    const auto id = c.find("id");
    if (id == c.end()) return std::nullopt;
    // The id goes into a request path: only a whole number may, never a text that could turn
    // the path into another request.
    if (id->is_number_integer()) {
        // nlohmann::json counts unsigned values as integers too, and one above INT64_MAX would not
        // fit the result: 9223372036854775808 gives no id.
        if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return id->get<std::int64_t>();
    }
    if (id->is_number_float()) {
        const double value = id->get<double>();
        // A float is taken only when it holds a whole number: 12.0 gives 12, 12.5 gives nothing.
        // The bound 9.0e15 lies below 2^53 (about 9.007e15), up to which a double holds each whole
        // number exactly.
        if (std::isfinite(value) && std::floor(value) == value && std::abs(value) < 9.0e15)
            return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

void MNEmailPreferencesTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Email Preferences"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    getEmailPreferences();
}

void MNEmailPreferencesTableViewController::getEmailPreferences() {
    ui::Weak<MNEmailPreferencesTableViewController> weak(this);
    getEmailPreferencesTask_.set(MNAccountService::sharedService().getEmailPreferencesOnCompletion(
        [weak](const nlohmann::json& reply) {
            auto* self = weak.get();
            if (!self) return;
            // The list is emptied first, so a reply that is not an array leaves no rows rather
            // than the old ones.
            self->emailPreferences_ = nlohmann::json::array();
            // Entries the rows cannot show are left out.
            if (reply.is_array())
                for (const auto& entry : reply)
                    if (isEntry(entry)) self->emailPreferences_.push_back(entry);
            if (self->isViewLoaded()) self->tableView()->reloadData();
        },
        [weak](const foundation::Error&) {
            if (weak.get()) ShowNetworkFailureAlert();
        }));
}

void MNEmailPreferencesTableViewController::cancelAllNetworkRequests() {
    getEmailPreferencesTask_.set(nullptr);
    subscribeTask_.set(nullptr);
}

std::optional<std::string> MNEmailPreferencesTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Select Emails You Want to Receive");
}

std::shared_ptr<ui::TableViewCell> MNEmailPreferencesTableViewController::cellForRow(ui::TableView& table,
                                                                                     ui::IndexPath ip) {
    const auto& c = campaign(emailPreferences_.at(static_cast<std::size_t>(ip.row)));
    const auto t = c.find("title");
    const std::string title = t != c.end() && t->is_string() ? t->get<std::string>() : std::string();
    if (underProcessedIndexPath_ && *underProcessedIndexPath_ == ip) {
        // The spinner row has a reuse identifier of its own: the plain branch below does not clear
        // the accessory view, so a shared cell could keep its spinner.
        auto cell = table.dequeueReusableCell("EmailCampaignProcessingID");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "EmailCampaignProcessingID");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->textLabel()->setText(title);
        auto spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
        return cell;
    }
    auto cell = table.dequeueReusableCell("EmailCampaignID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "EmailCampaignID");
    cell->textLabel()->setText(title);
    const auto subscribed = c.find("subscribed");
    // A missing or non-boolean flag counts as not subscribed; didSelectRow reads it the same way,
    // so tapping a row without a checkmark subscribes.
    const bool on = subscribed != c.end() && subscribed->is_boolean() && subscribed->get<bool>();
    cell->setAccessoryType(on ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    return cell;
}

void MNEmailPreferencesTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const auto& entry = emailPreferences_.at(static_cast<std::size_t>(ip.row));
    const auto id = campaignID(entry);
    if (!id) {
        table.deselectRow(ip, true);
        return;
    }
    const auto subscribed = campaign(entry).find("subscribed");
    const bool on = subscribed != campaign(entry).end() && subscribed->is_boolean() && subscribed->get<bool>();
    // Set before reloadRows, as cellForRow compares against it to draw the spinner. The table then
    // stays locked until finishChange, so that a second tap does not overwrite this path or
    // subscribeTask_ while the request runs.
    underProcessedIndexPath_ = ip;
    table.setUserInteractionEnabled(false);
    table.setAlpha(0.9);
    table.reloadRows({ip}, ui::TableViewRowAnimation::Automatic);

    ui::Weak<MNEmailPreferencesTableViewController> weak(this);
    auto completion = [weak](const nlohmann::json& reply) {
        if (auto* self = weak.get()) self->finishChange(reply);
    };
    auto failure = [weak](const foundation::Error&) {
        if (auto* self = weak.get()) self->finishChange(std::nullopt);
    };
    auto& account = MNAccountService::sharedService();
    subscribeTask_.set(on ? account.unsubscribeFromEmailCampaignWithID(*id, completion, failure)
                          : account.subscribeToEmailCampaignWithID(*id, completion, failure));
}

// The reply replaces the entry whole; a failure, or a reply the row cannot show, keeps the
// entry as it was and says so.
void MNEmailPreferencesTableViewController::finishChange(const std::optional<nlohmann::json>& reply) {
    // The path is copied and cleared before the row is reloaded; were it still set, cellForRow
    // would draw the spinner again.
    const auto ip = underProcessedIndexPath_;
    underProcessedIndexPath_.reset();
    const bool usable = reply && isShowableReply(*reply);
    // A fresh list may have arrived in the meantime, so the row is checked against the present
    // size before it is written.
    if (ip && usable && static_cast<std::size_t>(ip->row) < emailPreferences_.size())
        emailPreferences_[static_cast<std::size_t>(ip->row)] = *reply;
    if (isViewLoaded()) {
        auto table = tableView();
        table->setUserInteractionEnabled(true);
        table->setAlpha(1.0);
        if (ip) table->reloadRows({*ip}, ui::TableViewRowAnimation::Automatic);
    }
    if (!usable) ShowNetworkFailureAlert();
}
