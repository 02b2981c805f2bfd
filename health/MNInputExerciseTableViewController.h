/*
 * Declares a table controller that also acts as search delegate and link delegate, so table,
 * search and footer events arrive at one object and share its fields. The owner sets the note and
 * the save handler; the screen stores them and passes them on to the details screen without using
 * them itself. The search controller and the footer exist from viewDidLoad on.
 */
#pragma once
// Picks the exercise of a new entry: the exercises logged recently, the whole standard catalogue
// and a search over it (run 0.5 s after the last change of the search text), with two ways to
// ask for a missing exercise.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/MNExercise.h"
#include "model/MNExerciseNote.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewController.h"

class MNNote2;

class MNInputExerciseTableViewController : public ui::TableViewController,
                                           public ui::SearchDisplayDelegate,
                                           public ui::LinkLabelDelegate {
public:
    // In seconds. The wait starts anew with every change to a non-empty text, and clearing the
    // text takes effect without it.
    static constexpr double kSearchDelay = 0.5;
    // Used both to build the footer link and to recognise it when tapped, so the two cannot drift
    // apart.
    static constexpr const char* kRequestScheme = "exerciserequest";

    explicit MNInputExerciseTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    MNNote2* note() const { return note_; }
    // Keeps a plain pointer without owning it: the note has to outlive this screen's use of it.
    void setNote(MNNote2* note) { note_ = note; }
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }
    const std::vector<MNExerciseNote>& recentExercises() const { return recentExercises_; }
    const std::vector<MNExercise>& allExercises() const { return allExercises_; }
    // No value means that no search has finished since the text was last empty; an empty vector
    // means a search without hits. Both show just the request row.
    const std::optional<std::vector<MNExercise>>& foundExercises() const { return foundExercises_; }
    // Null before viewDidLoad, as is the footer label.
    ui::SearchController* searchController() const { return searchController_.get(); }
    ui::LinkLabel* footerLabel() const { return footerLabel_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    bool shouldReloadTableForSearchString(ui::SearchController&, const std::string& text) override;
    void willBeginSearch(ui::SearchController&) override;
    void willEndSearch(ui::SearchController&) override;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;

    void loadExerciseDetailsVCForExerciseNote(const MNExerciseNote& entry);
    void loadExerciseDetailsVCForExercise(const MNExercise& exercise);
    void loadCustomExerciseRequestVC();

private:
    // Called first by the table methods that serve both tables, because section and row mean
    // different things in each.
    bool isResults(const ui::TableView& table) const;
    void search(const std::string& text);
    void presentDetails(const MNExercise& exercise, float minutes, float calories, std::uint64_t mode);
    void setFooter();

    MNNote2* note_ = nullptr;
    std::function<bool()> saveNoteHandler_;
    std::vector<MNExerciseNote> recentExercises_;
    std::vector<MNExercise> allExercises_;
    std::shared_ptr<ui::SearchController> searchController_;
    std::string currentSearchString_;
    // Set while a search is waiting; the next text change invalidates it.
    std::shared_ptr<foundation::Timer> pendingSearch_;
    std::optional<std::vector<MNExercise>> foundExercises_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::LinkLabel> footerLabel_;
};
