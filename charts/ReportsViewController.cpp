#include "charts/ReportsViewController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "charts/PeriodLogTexts.h"
#include "fertility/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Object.h"
#include "platform/ui/ReadyAhead.h"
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

void ReportsViewController::viewDidAppear(bool animated) {
    MENOLIA_ASSERT_MAIN_THREAD();
    TableViewController::viewDidAppear(animated);
    // The composer's page made while the person reads the screen: made on the tap, it would
    // hold the window for frames.
    if (mail::ComposeViewController::canSendMail())
        ui::ReadyAhead::add({[] { mail::ComposeViewController::readyBodyPage(); }});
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

// The report put together a few cycles at a time, newest first: each part reads only the notes of
// its own days, so that no part grows with the years of history.
class ReportsViewController::ReportParts {
public:
    ReportParts()
        : entries_(Period::allPeriodStartAndPregnancyEndDates()), ovulations_(Period::allOvulationDates()),
          average_(Period::averageCycleLength()), left_(entries_.size()) {}

    bool nothingToReport() const { return entries_.empty(); }

    // Adds the next `cycles` cycles, or after the oldest the notes before it; true once the
    // body is whole.
    bool addNext(std::size_t cycles) {
        if (left_ == 0) {
            addNotesBeforeOldest();
            return true;
        }
        const std::size_t newest = left_ - 1;
        const std::size_t oldest = left_ > cycles ? left_ - cycles : 0;
        const DayKey to = newest + 1 == entries_.size() ? 0 : entries_[newest + 1].yyyymmdd();
        const std::vector<MNNote2> notes = MNNote2::notesBetweenYYYYMMDD(entries_[oldest].yyyymmdd(), to);
        for (std::size_t i = newest + 1; i-- > oldest;) addCycle(i, notes);
        left_ = oldest;
        return false;
    }

    std::string takeBody() {
        body_ += "</body></html>";
        return std::move(body_);
    }

private:
    void addCycle(std::size_t i, const std::vector<MNNote2>& notes) {
        const Period& entry = entries_[i];
        const foundation::OptionalDate day = entry.date();
        if (!day) return;
        const bool newest = i + 1 == entries_.size();
        const int cycle = newest ? average_ : RoundedDaysBetweenEvents(entry, entries_[i + 1]);
        if (entry.type() == Period::PeriodStart)
            body_ += MNDataHelper::emailReportDescriptionForPeriodWithStartDate(day, cycle);
        else
            body_ += MNDataHelper::emailReportDescriptionForPregnancyDueDate(*day);
        const DayKey from = entry.yyyymmdd();
        const DayKey to = newest ? 0 : entries_[i + 1].yyyymmdd();
        body_ += MNDataHelper::emailReportDescriptionForNotes(slice(notes, from, to), slice(ovulations_, from, to));
        body_ += "<br/>";
    }

    void addNotesBeforeOldest() {
        const DayKey oldest = entries_.front().yyyymmdd();
        const std::vector<MNNote2> notes = MNNote2::notesBetweenYYYYMMDD(0, oldest);
        const std::string stale =
            MNDataHelper::emailReportDescriptionForNotes(slice(notes, 0, oldest), slice(ovulations_, 0, oldest));
        if (stale.empty()) return;
        body_ += MNDataHelper::emailReportDescriptionForPeriodWithStartDate(std::nullopt, 0);
        body_ += stale;
    }

    const std::vector<Period> entries_;
    const std::vector<Period> ovulations_;
    const int average_;
    std::size_t left_; // entries_[0, left_) are still to add
    std::string body_ = "<html><body>";
};

ReportsViewController::ReportsViewController(ui::TableViewStyle style) : ui::TableViewController(style) {}

ReportsViewController::~ReportsViewController() = default;

std::string ReportsViewController::notesReportBody(std::size_t cyclesAPart) {
    ReportParts parts;
    if (parts.nothingToReport()) return {};
    while (!parts.addNext(cyclesAPart)) {
    }
    return parts.takeBody();
}

void ReportsViewController::exportNotesToEmail() {
    // A tap while the report is being put together asks for the same report.
    if (building_) return;
    if (Period::allPeriodStartAndPregnancyEndDates().empty()) return;
    if (!mail::ComposeViewController::canSendMail()) return;
    building_ = std::make_unique<ReportParts>();
    inNextTurn(&ReportsViewController::addReportPart);
}

void ReportsViewController::inNextTurn(void (ReportsViewController::*step)()) {
    // The window draws and takes taps between two steps.
    ui::Weak<ReportsViewController> weak(this);
    foundation::dispatchMainNextTurn([weak, step] {
        if (ReportsViewController* self = weak.get()) (self->*step)();
    });
}

bool ReportsViewController::dropReportIfLeft() {
    // A screen the user has left (another tab, the screen below) gets no composer over it.
    if (isVisible()) return false;
    building_.reset();
    pendingComposer_.reset();
    pendingBody_ = std::string();
    return true;
}

void ReportsViewController::addReportPart() {
    if (dropReportIfLeft()) return;
    if (!building_->addNext(kCyclesAPart)) {
        inNextTurn(&ReportsViewController::addReportPart);
        return;
    }
    // The composer and its page are made in a turn of their own, and shown in the next.
    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setMailComposeDelegate(AppServices::current()->mailComposeDelegate());
    composer->setSubject(Localized("Menolia Notes"));
    composer->navigationBar().setTintColor(ui::Color::whiteColor());
    pendingComposer_ = composer;
    pendingBody_ = building_->takeBody();
    inNextTurn(&ReportsViewController::giveBody);
}

void ReportsViewController::giveBody() {
    if (dropReportIfLeft()) return;
    pendingComposer_->setMessageBody(std::exchange(pendingBody_, std::string()), true);
    inNextTurn(&ReportsViewController::presentComposer);
}

void ReportsViewController::presentComposer() {
    if (dropReportIfLeft()) return;
    building_.reset();
    std::shared_ptr<mail::ComposeViewController> composer = std::move(pendingComposer_);
    composer_ = composer;
    ui::ViewController* from = navigationController();
    if (!from) from = this;
    from->presentViewController(composer, true, [] {
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    });
}
