#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace ui {

class Button;
class SearchBar;
class SearchController;
class ViewController;

class SearchBarDelegate : public virtual Object {
public:
    virtual bool shouldBeginEditing(SearchBar&) { return true; }
    virtual void textDidBeginEditing(SearchBar&) {}
    virtual void textDidEndEditing(SearchBar&) {}
    virtual void textDidChange(SearchBar&, const std::string& text) {}
    virtual void searchButtonClicked(SearchBar&) {}
    virtual void cancelButtonClicked(SearchBar&) {}
};

// A search field in a bar 44 points high, with an optional Cancel button.
class SearchBar : public View, public TextFieldDelegate {
public:
    static constexpr double kHeight = 44;
    SearchBar();
    explicit SearchBar(const Rect& frame);

    std::string text() const override;
    void setText(const std::string& text);
    const std::string& placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on, bool animated = false);
    void setDelegate(Weak<SearchBarDelegate> d) { delegate_ = d; }
    SearchBarDelegate* delegate() const { return delegate_.get(); }
    std::optional<Color> barTintColor;
    TextField& textField() { return *field_; }

    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override;

    // The field's delegate.
    bool shouldBeginEditing(TextField&) override;
    void didBeginEditing(TextField&) override;
    void didEndEditing(TextField&) override;
    bool shouldReturn(TextField&) override;

private:
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
    Weak<SearchBarDelegate> delegate_;
};

class SearchDisplayDelegate : public virtual Object {
public:
    virtual void willBeginSearch(SearchController&) {}
    virtual void didBeginSearch(SearchController&) {}
    virtual void willEndSearch(SearchController&) {}
    virtual void didEndSearch(SearchController&) {}
    // Whether the results table reloads for the new search text.
    virtual bool shouldReloadTableForSearchString(SearchController&, const std::string& text) { return true; }
};

// A search bar over a screen and a results table. Editing the bar makes the search active;
// while it is and the bar holds text, the results table (with the screen's data source and
// delegate) covers the screen below the bar and reloads as the text changes; Cancel ends it.
class SearchController : public SearchBarDelegate {
public:
    SearchController(std::shared_ptr<SearchBar> searchBar, ViewController* contentsController);

    SearchBar& searchBar() { return *bar_; }
    std::shared_ptr<TableView> searchResultsTableView() const { return results_; }
    void setSearchResultsDataSource(Weak<TableViewDataSource> d) { results_->setDataSource(d); }
    void setSearchResultsDelegate(Weak<TableViewDelegate> d) { results_->setDelegate(d); }
    void setDelegate(Weak<SearchDisplayDelegate> d) { delegate_ = d; }
    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);

    void textDidBeginEditing(SearchBar&) override;
    void textDidChange(SearchBar&, const std::string& text) override;
    void cancelButtonClicked(SearchBar&) override;
    void searchButtonClicked(SearchBar&) override;

private:
    void placeResults();
    std::shared_ptr<SearchBar> bar_;
    Weak<ViewController> contents_;
    std::shared_ptr<TableView> results_;
    Weak<SearchDisplayDelegate> delegate_;
    bool active_ = false;
};

} // namespace ui
