/*
 * Builds a search field with a Cancel button and runs a search over a screen with it. The bar is
 * its text field's delegate and passes events on to its own delegate; the controller takes that
 * place, so giving the bar another delegate cuts the controller off. Editing and Cancel both go
 * through setActive, and placeResults alone decides from active_ and the bar's text whether the
 * results table is on the screen.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

namespace ui {

SearchBar::SearchBar() : SearchBar(Rect{0, 0, 375, kHeight}) {}

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFont(14));
    field_->setPlaceholder("Search");
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setDelegate(this);
    // The closures hold the bar weakly: the bar owns the field and the button that keep them, so a
    // shared pointer here would form a cycle.
    Weak<SearchBar> self(this);
    field_->addAction(ControlEvent::EditingChanged, [self](Control& c) {
        auto bar = self.get();
        if (!bar) return;
        if (auto d = bar->delegate_.get()) d->textDidChange(*bar, static_cast<TextField&>(c).text());
    });
    addSubview(field_);
    cancel_ = Button::make(ButtonType::System);
    cancel_->setTitle("Cancel");
    cancel_->titleLabel().setFont(Font::systemFont(17));
    cancel_->addAction(ControlEvent::TouchUpInside, [self](Control&) {
        auto bar = self.get();
        if (!bar) return;
        if (auto d = bar->delegate_.get()) d->cancelButtonClicked(*bar);
    });
    cancel_->setHidden(true);
    addSubview(cancel_);
}

std::string SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& text) { field_->setText(text); }
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }

void SearchBar::setShowsCancelButton(bool on, bool) {
    showsCancel_ = on;
    cancel_->setHidden(!on);
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    // At 375 by 44 with Cancel shown, the field is 375 - 16 - 70 = 289 wide and ends at 297, 8
    // short of the button at 305. Without Cancel it is 359 wide.
    double cancelW = showsCancel_ ? 70 : 0;
    field_->setFrame({8, 8, b.width - 16 - cancelW, b.height - 16});
    cancel_->setFrame({b.width - cancelW, 0, cancelW, b.height});
}

void SearchBar::draw(DrawingContext& ctx, const Rect&) {
    // The bar's own colour wins, then the shared appearance's, then a light grey.
    ctx.setFillColor(barTintColor.value_or(Appearance::searchBar().barTintColor.value_or(Color::rgb(201, 201, 206))));
    ctx.fillRect(bounds());
}

std::string SearchBar::describe() const {
    std::string s = "SearchBar";
    if (!field_->text().empty()) s += " " + quote(field_->text());
    if (!field_->placeholder().empty()) s += " placeholder=" + quote(field_->placeholder());
    if (field_->isEditing()) s += " editing";
    return s;
}

// The field is left out because describe already gives its text, placeholder and editing state.
std::vector<std::shared_ptr<View>> SearchBar::dumpSubviews() const {
    if (showsCancel_) return {cancel_};
    return {};
}

bool SearchBar::shouldBeginEditing(TextField&) {
    if (auto d = delegate_.get()) return d->shouldBeginEditing(*this);
    return true;
}

void SearchBar::didBeginEditing(TextField&) {
    if (auto d = delegate_.get()) d->textDidBeginEditing(*this);
}

void SearchBar::didEndEditing(TextField&) {
    if (auto d = delegate_.get()) d->textDidEndEditing(*this);
}

bool SearchBar::shouldReturn(TextField&) {
    if (auto d = delegate_.get()) d->searchButtonClicked(*this);
    return true;
}

SearchController::SearchController(std::shared_ptr<SearchBar> searchBar, ViewController* contents)
    : bar_(std::move(searchBar)), contents_(contents) {
    bar_->setDelegate(this);
    results_ = std::make_shared<TableView>(Rect{}, TableViewStyle::Plain);
    // The adjustment is off so that the safe area is not added to the table's inset; the part the
    // keyboard covers still is.
    results_->setContentInsetAdjustmentBehavior(ContentInsetAdjustment::Never);
}

void SearchController::placeResults() {
    auto vc = contents_.get();
    if (!vc) return;
    auto host = vc->view();
    bool show = active_ && !bar_->text().empty();
    if (!show) {
        results_->removeFromSuperview();
        return;
    }
    // The bar's frame is converted because the bar need not be a direct subview of the host. With
    // a host 667 high and the bar ending at 108, the table gets 559; a bar ending below the host
    // gives height 0.
    Rect barFrame = bar_->convert(bar_->bounds(), host.get());
    Rect b = host->bounds();
    results_->setFrame({b.x, barFrame.maxY(), b.width, std::max(0.0, b.maxY() - barFrame.maxY())});
    if (results_->superview() != host.get()) host->addSubview(results_);
    host->bringSubviewToFront(bar_.get());
}

void SearchController::setActive(bool active, bool) {
    if (active == active_) return;
    if (active) {
        if (auto d = delegate_.get()) d->willBeginSearch(*this);
        // Set before placeResults, which reads it.
        active_ = true;
        bar_->setShowsCancelButton(true);
        placeResults();
        if (auto d = delegate_.get()) d->didBeginSearch(*this);
    } else {
        if (auto d = delegate_.get()) d->willEndSearch(*this);
        // Already false while the text is cleared and editing ends, so a call back into
        // placeResults cannot show the table and a nested setActive(false) returns at once.
        active_ = false;
        bar_->setText("");
        bar_->setShowsCancelButton(false);
        bar_->endEditing(true);
        placeResults();
        if (auto d = delegate_.get()) d->didEndSearch(*this);
    }
}

void SearchController::textDidBeginEditing(SearchBar&) { setActive(true); }

// The table is placed or removed on each change, whatever the delegate answers; that answer
// governs only the reload, and no delegate counts as yes.
void SearchController::textDidChange(SearchBar&, const std::string& text) {
    placeResults();
    auto d = delegate_.get();
    if (!d || d->shouldReloadTableForSearchString(*this, text)) results_->reloadData();
}

void SearchController::cancelButtonClicked(SearchBar&) { setActive(false); }

// Ends the editing but not the search: active_ stays true, so the results remain while the bar
// holds text.
void SearchController::searchButtonClicked(SearchBar& bar) { bar.endEditing(true); }

} // namespace ui
