#include "online/UncarriedRecordAlert.h"

#include <memory>
#include <utility>
#include <vector>

#include "online/MNTextFormat.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

using foundation::Localized;
using nlohmann::json;

namespace {

std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The day as the person reads it: a real day in the desktop's format, a day that does not exist
// as the store holds it.
std::string shownDay(const UncarriedRecord& record) {
    if (!record.isCalendarDay()) return record.written;
    const auto date = DateFromDayKey(record.day);
    if (!date) return record.written;
    return foundation::DateFormatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::None)
        .stringFromDate(*date);
}

// What the person answered: the record by what it is and its day, which a row put back the same
// way (a store copied in again) keeps.
json toldIdentity(const UncarriedRecord& record) {
    return {{"table", record.table}, {"type", record.type}, {"written", record.written}};
}

class RepairAlert : public ui::AlertView, public ui::AlertViewDelegate {
public:
    RepairAlert(const std::string& title, const std::string& message, UncarriedRecord record, bool offered,
                std::function<void()> afterRemoval, std::string toldKey)
        : ui::AlertView(title, message, nullptr, Localized(offered ? "Not Now" : "OK"),
                        offered ? std::vector<std::string>{Localized("Remove It")} : std::vector<std::string>{}),
          record_(std::move(record)), afterRemoval_(std::move(afterRemoval)), toldKey_(std::move(toldKey)) {}

    const UncarriedRecord& record() const { return record_; }
    const std::string& toldKey() const { return toldKey_; }

    void clickedButtonAtIndex(ui::AlertView&, int index) override {
        if (index == cancelButtonIndex()) {
            if (toldKey_.empty()) return;
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setObject(toldKey_, toldIdentity(record_));
            defaults.synchronize();
            return;
        }
        const std::string what = record_.kindName();
        if (!record_.remove()) {
            std::make_shared<ui::AlertView>(
                Localized("Error"), FillFormat(Localized("The %@ on %@ could not be removed."), {what, shownDay(record_)}),
                nullptr, Localized("OK"), std::vector<std::string>{})
                ->show();
            return;
        }
        // Another road that refused for the same record waits under this alert: its question is
        // answered too, and that road goes again.
        std::vector<std::shared_ptr<ui::View>> answered;
        for (ui::AlertBox* box : ui::AlertBox::shown()) {
            auto* other = dynamic_cast<RepairAlert*>(box);
            if (other && other != this && toldIdentity(other->record_) == toldIdentity(record_))
                answered.push_back(other->shared_from_this());
        }
        std::vector<std::function<void()>> again{afterRemoval_};
        for (const auto& view : answered) {
            auto& other = dynamic_cast<RepairAlert&>(*view);
            other.dismiss(other.cancelButtonIndex(), false);
            if (!other.toldKey_.empty()) foundation::UserDefaults::standard().removeObjectForKey(other.toldKey_);
            again.push_back(other.afterRemoval_);
        }
        if (!toldKey_.empty()) foundation::UserDefaults::standard().removeObjectForKey(toldKey_);
        std::make_shared<ui::AlertView>(
            "", FillFormat(Localized("The %@ on %@ was removed. Every other record is as it was."), {what, shownDay(record_)}),
            nullptr, Localized("OK"), std::vector<std::string>{})
            ->show();
        for (const auto& road : again)
            if (road) road();
    }

private:
    UncarriedRecord record_;
    std::function<void()> afterRemoval_;
    std::string toldKey_;
};

} // namespace

std::optional<UncarriedRecord> UncarriedRecordOfError(const foundation::Error& error) {
    const json& info = error.userInfo.json();
    if (!info.is_object()) return std::nullopt;
    const auto it = info.find("record");
    return it == info.end() ? std::nullopt : UncarriedRecord::fromJSON(*it);
}

std::string UncarriedRecordReason(const UncarriedRecord& record, UncarriedDoor door) {
    const std::string what = record.kindName();
    const std::string day = shownDay(record);
    const std::string first = std::to_string(EarliestRecordDayKey / 10000);
    const std::string last = std::to_string(LatestRecordDayKey / 10000);
    std::string text;
    if (door == UncarriedDoor::PartnerCopy) {
        text = record.isCalendarDay()
                   ? FillFormat(Localized("A %@ on %@ lies outside the years a shared copy can hold (%@ to %@), so no "
                                          "new copy was sent to your partner."),
                                {what, day, first, last})
                   : FillFormat(Localized("A %@ is kept on a day that does not exist (%@), so no new copy was sent to "
                                          "your partner."),
                                {what, day});
    } else {
        text = record.isCalendarDay()
                   ? FillFormat(Localized("A %@ on %@ lies outside the years an online backup can hold (%@ to %@), so "
                                          "nothing was sent. Email Backup keeps every record."),
                                {what, day, first, last})
                   : FillFormat(Localized("A %@ is kept on a day that does not exist (%@), so nothing was sent. Email "
                                          "Backup keeps every record."),
                                {what, day});
    }
    return capitalized(text);
}

void ShowUncarriedRecordAlert(const std::string& title, const std::string& lead, const UncarriedRecord& record,
                              UncarriedDoor door, std::function<void()> afterRemoval, const char* toldKey) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::string key = toldKey ? toldKey : "";
    if (!key.empty()) {
        if (foundation::UserDefaults::standard().objectForKey(key) == toldIdentity(record)) return;
        for (ui::AlertBox* box : ui::AlertBox::shown()) {
            auto* shown = dynamic_cast<RepairAlert*>(box);
            if (shown && shown->toldKey() == key && shown->record().toJSON() == record.toJSON()) return;
        }
    }
    const bool offered = record.isRemovable();
    std::string message = lead.empty() ? std::string() : lead + "\n\n";
    message += UncarriedRecordReason(record, door);
    if (offered)
        message += "\n\n" + FillFormat(Localized("Remove this %@? Every other record stays as it is."), {record.kindName()});
    auto alert = std::make_shared<RepairAlert>(title, message, record, offered, std::move(afterRemoval), key);
    alert->setDelegate(alert.get());
    alert->show();
}
