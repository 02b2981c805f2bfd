#include "charts/ReportsViewController.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The clock time a turn of the main loop puts into the report: well within a frame.
constexpr std::chrono::microseconds kTurnWork{3000};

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

// The report put together in small pieces, newest cycle first and each cycle's days oldest
// first: a piece reads a bounded number of notes, writes a cycle's head or the lines of a few
// days, so that no piece grows with the length of a cycle or of the history.
class ReportsViewController::ReportParts {
public:
    explicit ReportParts(std::size_t notesARead)
        : entries_(Period::allPeriodStartAndPregnancyEndDates()), ovulations_(Period::allOvulationDates()),
          average_(Period::averageCycleLength()), notesARead_(std::max<std::size_t>(notesARead, 1)),
          left_(entries_.size()) {}

    bool nothingToReport() const { return entries_.empty(); }

    // Adds pieces until `until` has passed, one at least; true once the body is whole.
    bool addUntil(std::chrono::steady_clock::time_point until) {
        do {
            if (addPiece()) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    std::string takeBody() { return std::move(body_); }

private:
    // One piece; true once the body is whole.
    bool addPiece() {
        if (whole_) return true;
        if (written_) return joinNext();
        if (!inRange_) {
            beginRange();
            return false;
        }
        if (!readFrom(from_)) {
            readNewer();
            return false;
        }
        addLines();
        return false;
    }

    // The next cycle's head, or after the oldest the range of the notes before it.
    void beginRange() {
        if (left_ == 0) {
            if (staleBegun_) {
                written_ = true;
                return;
            }
            staleBegun_ = true;
            enterRange(0, entries_.front().yyyymmdd());
            return;
        }
        const std::size_t i = --left_;
        const Period& entry = entries_[i];
        const foundation::OptionalDate day = entry.date();
        if (!day) return;
        const bool newest = i + 1 == entries_.size();
        const int cycle = newest ? average_ : RoundedDaysBetweenEvents(entry, entries_[i + 1]);
        if (entry.type() == Period::PeriodStart)
            write(MNDataHelper::emailReportDescriptionForPeriodWithStartDate(day, cycle));
        else
            write(MNDataHelper::emailReportDescriptionForPregnancyDueDate(*day));
        enterRange(entry.yyyymmdd(), newest ? 0 : entries_[i + 1].yyyymmdd());
    }

    void enterRange(DayKey from, DayKey to) {
        inRange_ = true;
        headed_ = false;
        from_ = from;
        to_ = to;
        dayAt_ = from;
        noteAt_.reset();
    }

    // Whether every note from the day on has been read.
    bool readFrom(DayKey day) const { return readAll_ || (readDownTo_ && *readDownTo_ <= day); }

    // The next notes older than those read, put before them.
    void readNewer() {
        std::vector<MNNote2> read = MNNote2::newestNotesBeforeYYYYMMDD(readDownTo_.value_or(0), notesARead_);
        if (read.size() < notesARead_) {
            readAll_ = true;
        } else if (const DayKey last = read.back().yyyymmdd(); read.front().yyyymmdd() == last) {
            // A day of more notes than a read takes is read whole.
            read = MNNote2::notesBetweenYYYYMMDD(last, last + 1);
            std::reverse(read.begin(), read.end());
            readDownTo_ = last;
        } else {
            // The rest of the oldest day read comes with the next read.
            while (read.back().yyyymmdd() == last) read.pop_back();
            readDownTo_ = last + 1;
        }
        for (MNNote2& note : read) notes_.push_front(std::move(note));
    }

    // The lines of the next few days of the range, and its end after its last day.
    void addLines() {
        const auto byDay = [](const auto& r, DayKey key) { return r.yyyymmdd() < key; };
        if (!noteAt_) noteAt_ = std::lower_bound(notes_.begin(), notes_.end(), from_, byDay) - notes_.begin();
        const std::size_t end = to_ ? std::lower_bound(notes_.begin(), notes_.end(), to_, byDay) - notes_.begin() : notes_.size();
        const std::size_t first = *noteAt_, last = std::min(end, first + kNotesAPiece);
        const DayKey dayEnd = last < end ? notes_[last].yyyymmdd() : to_;
        const auto ovulationsFrom = std::lower_bound(ovulations_.begin(), ovulations_.end(), dayAt_, byDay);
        const auto ovulationsTo = dayEnd ? std::lower_bound(ovulationsFrom, ovulations_.end(), dayEnd, byDay) : ovulations_.end();
        if (!headed_ && (first < last || ovulationsFrom < ovulationsTo)) {
            // The notes before the oldest entry have a head only where there are any.
            if (left_ == 0 && staleBegun_) write(MNDataHelper::emailReportDescriptionForPeriodWithStartDate(std::nullopt, 0));
            write(MNDataHelper::emailReportNotesHeading());
            headed_ = true;
        }
        const std::vector<MNNote2> piece(notes_.begin() + static_cast<std::ptrdiff_t>(first),
                                         notes_.begin() + static_cast<std::ptrdiff_t>(last));
        write(MNDataHelper::emailReportLinesForNotes(piece, std::span<const Period>(ovulationsFrom, ovulationsTo)));
        noteAt_ = last;
        dayAt_ = dayEnd;
        if (last < end) return;
        inRange_ = false;
        if (staleBegun_) {
            written_ = true;
            return;
        }
        write("<br/>");
        // This range's notes and any of the newer ranges left out are written.
        notes_.erase(std::lower_bound(notes_.begin(), notes_.end(), from_, byDay), notes_.end());
    }

    // The text is kept in chunks and joined once whole, a chunk a piece, into a body of the size
    // it takes: a body of megabytes grown as one string would be moved, and its fresh memory
    // touched, in a single piece several times over.
    void write(std::string_view text) {
        if (chunks_.empty() || chunks_.back().size() >= kChunkBytes) chunks_.emplace_back();
        chunks_.back() += text;
    }

    bool joinNext() {
        static constexpr std::string_view kEnd = "</body></html>";
        if (joined_ == 0) {
            std::size_t size = kEnd.size();
            for (const std::string& chunk : chunks_) size += chunk.size();
            body_.reserve(size);
        }
        if (joined_ < chunks_.size()) {
            body_ += chunks_[joined_];
            std::string().swap(chunks_[joined_++]);
            return false;
        }
        body_ += kEnd;
        chunks_.clear();
        return whole_ = true;
    }

    // The lines of a day or so of notes: a piece stays far below a frame's work.
    static constexpr std::size_t kNotesAPiece = 16;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    const std::vector<Period> entries_;
    const std::vector<Period> ovulations_;
    const int average_;
    const std::size_t notesARead_;
    std::size_t left_; // entries_[0, left_) are still to begin
    bool staleBegun_ = false, written_ = false, whole_ = false;
    // The range being written: [from_, to_) (to_ 0: no end), its days before dayAt_ written.
    bool inRange_ = false, headed_ = false;
    DayKey from_ = 0, to_ = 0, dayAt_ = 0;
    std::optional<std::size_t> noteAt_; // the first note of notes_ not written
    // The notes read and not yet written over, oldest first: every note from *readDownTo_ on.
    // Each read puts older notes before them.
    std::deque<MNNote2> notes_;
    std::optional<DayKey> readDownTo_;
    bool readAll_ = false;
    std::vector<std::string> chunks_{"<html><body>"};
    std::size_t joined_ = 0; // chunks_[0, joined_) are in body_
    std::string body_;
};

ReportsViewController::ReportsViewController(ui::TableViewStyle style) : ui::TableViewController(style) {}

ReportsViewController::~ReportsViewController() = default;

std::string ReportsViewController::notesReportBody(std::size_t notesARead) {
    ReportParts parts(notesARead);
    if (parts.nothingToReport()) return {};
    while (!parts.addUntil({})) {
    }
    return parts.takeBody();
}

void ReportsViewController::exportNotesToEmail() {
    // A tap while the report is being put together asks for the same report.
    if (building_) return;
    if (Period::allPeriodStartAndPregnancyEndDates().empty()) return;
    if (!mail::ComposeViewController::canSendMail()) return;
    building_ = std::make_unique<ReportParts>(kNotesARead);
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
    // A few milliseconds of pieces a turn: a busy machine that gives the thread less of the
    // processor gets fewer pieces a turn, not longer turns.
    if (!building_->addUntil(std::chrono::steady_clock::now() + kTurnWork)) {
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
