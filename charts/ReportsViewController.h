#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"

namespace mail {
class ComposeViewController;
}

// The "Reports" screen of the settings: one row that mails the whole history of cycles and day
// notes as one HTML document, newest cycle first.
class ReportsViewController : public ui::TableViewController {
public:
    // Notes a read of the store takes, however long a cycle or the history is.
    static constexpr std::size_t kNotesARead = 64;

    explicit ReportsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~ReportsViewController() override;

    // The report's HTML, made in one go; empty when no period start or pregnancy is recorded.
    // The notes are read newest first `notesARead` at a time (as the screen's turns read them
    // unless told), the recorded ovulations once.
    static std::string notesReportBody(std::size_t notesARead = kNotesARead);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Builds the report and opens the composer with it (nothing without an entry or a mail
    // account). The report is put together a few milliseconds a turn of the main loop, which
    // answers taps in between; the composer opens once it is whole, unless the screen is gone or no longer
    // shown by then.
    void exportNotesToEmail();
    // The composer last opened, while it lives.
    mail::ComposeViewController* composer() const { return composer_.lock().get(); }

private:
    class ReportParts;

    // The steps of a report, each in a turn of the main loop of its own.
    void inNextTurn(void (ReportsViewController::*step)());
    void addReportPart();
    void giveBody();
    void presentComposer();
    // Drops the report being made once the screen is no longer shown; true then.
    bool dropReportIfLeft();

    std::weak_ptr<mail::ComposeViewController> composer_;
    // The report from the tap until its composer is shown.
    std::unique_ptr<ReportParts> building_;
    std::shared_ptr<mail::ComposeViewController> pendingComposer_;
    std::string pendingBody_;
};
