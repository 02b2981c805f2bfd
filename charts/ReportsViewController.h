#pragma once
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
    explicit ReportsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    // The report's HTML; empty when no period start or pregnancy is recorded. The notes and the
    // recorded ovulations are read once and handed out cycle by cycle.
    static std::string notesReportBody();

    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Builds the report and opens the composer with it (nothing without an entry or a mail
    // account).
    void exportNotesToEmail();
    // The composer last opened, while it lives.
    mail::ComposeViewController* composer() const { return composer_.lock().get(); }

private:
    std::weak_ptr<mail::ComposeViewController> composer_;
};
