#include "charts/ReportsViewController.h"

#include <algorithm>

#include "calendar/MNDataHelper.h"
#include "charts/PeriodLogTexts.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "views/AppServices.h"

using foundation::Localized;

namespace {

// The records of [from, to) days of a list ascending by day; `to` 0 for no end.
template <class Record>
std::vector<Record> slice(const std::vector<Record>& list, DayKey from, DayKey to) {
    auto byDay = [](const Record& r, DayKey key) { return r.yyyymmdd() < key; };
    auto first = std::lower_bound(list.begin(), list.end(), from, byDay);
    auto last = to ? std::lower_bound(first, list.end(), to, byDay) : list.end();
    return std::vector<Record>(first, last);
}

} // namespace

void ReportsViewController::viewDidLoad() {
    setTitle(Localized("Reports"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

std::shared_ptr<ui::TableViewCell> ReportsViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("ReportsID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ReportsID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setText(Localized("Export Notes To Email"));
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    return cell;
}

void ReportsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    analytics::AnalyticsClient::first().logEvent("view_settings_exportnotes");
    analytics::AnalyticsClient::second().logEvent("view_settings_exportnotes");
    exportNotesToEmail();
    table.deselectRow(ip, true);
}

std::string ReportsViewController::notesReportBody() {
    const std::vector<Period> entries = Period::allPeriodStartAndPregnancyEndDates();
    if (entries.empty()) return {};
    std::vector<MNNote2> notes = MNNote2::allNotes().value_or(std::vector<MNNote2>{});
    std::stable_sort(notes.begin(), notes.end(),
                     [](const MNNote2& a, const MNNote2& b) { return a.yyyymmdd() < b.yyyymmdd(); });
    const std::vector<Period> ovulations = Period::allOvulationDates();

    std::string body = "<html><body>";
    const int average = Period::averageCycleLength();
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Period& entry = entries[i];
        const foundation::OptionalDate day = entry.date();
        if (!day) continue;
        const bool newest = i + 1 == entries.size();
        const int cycle = newest ? average : RoundedDaysBetweenEvents(entry, entries[i + 1]);
        if (entry.type() == Period::PeriodStart)
            body += MNDataHelper::emailReportDescriptionForPeriodWithStartDate(day, cycle);
        else
            body += MNDataHelper::emailReportDescriptionForPregnancyDueDate(*day);
        const DayKey from = entry.yyyymmdd();
        const DayKey to = newest ? 0 : entries[i + 1].yyyymmdd();
        body += MNDataHelper::emailReportDescriptionForNotes(slice(notes, from, to), slice(ovulations, from, to));
        body += "<br/>";
    }
    const DayKey oldest = entries.front().yyyymmdd();
    const std::string stale = MNDataHelper::emailReportDescriptionForNotes(slice(notes, 0, oldest), slice(ovulations, 0, oldest));
    if (!stale.empty()) {
        body += MNDataHelper::emailReportDescriptionForPeriodWithStartDate(std::nullopt, 0);
        body += stale;
    }
    body += "</body></html>";
    return body;
}

void ReportsViewController::exportNotesToEmail() {
    if (Period::allPeriodStartAndPregnancyEndDates().empty()) return;
    if (!mail::ComposeViewController::canSendMail()) return;
    const std::string body = notesReportBody();
    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setMailComposeDelegate(AppServices::current()->mailComposeDelegate());
    composer->setSubject(Localized("Menolia Notes"));
    composer->setMessageBody(body, true);
    composer->navigationBar().setTintColor(ui::Color::whiteColor());
    composer_ = composer;
    ui::ViewController* from = navigationController();
    if (!from) from = this;
    from->presentViewController(composer, true, [] {
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    });
}
