/*
 * Shows one day's note as text with a grid of symptom, mood and pill buttons below it. A new date
 * runs update, which reads the note, rebuilds text and buttons and restores the highlight;
 * layoutSubviews then measures the text and places the grid under it. Tapping an icon toggles it
 * and colours its name in the text, with one selection shared by the three kinds. A tap elsewhere
 * is reported as a tap on the summary. summaryContent_ keeps the plain text, from which each
 * highlight is built anew.
 */
#include "calendar/MNNotesSummaryView.h"

#include <glib.h>

#include <cmath>

#include "fertility/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/UIFunctions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Image.h"

namespace {

// One grid row: 5 points above a button of 32 and 5 below.
constexpr double kRowHeight = 42;
constexpr double kInset = 10;
const ui::Color kHighlightColor{0.48, 0.62, 0.21, 1};
gfx::Font summaryFont() { return gfx::Font::systemFont(14); }

// Compares byte by byte. The sizes are checked first, so one index serves both strings; the casts
// keep negative char values out of tolower.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace

MNNotesSummaryView::MNNotesSummaryView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    container_ = std::make_shared<ui::ScrollView>(bounds());
    // Space above and below the content; update scrolls to -kInset to show the upper part, and
    // layoutSubviews takes both off the height of an empty day.
    container_->setContentInset({kInset, 0, kInset, 0});
    container_->setAlwaysBounceVertical(true);
    container_->setBackgroundColor(ui::Color::clear());
    addSubview(container_);

    label_ = std::make_shared<ui::LinkLabel>(ui::Rect{kInset, 0, frame.width - 2 * kInset, 0});
    label_->setFont(summaryFont());
    label_->setNumberOfLines(800);
    label_->setBackgroundColor(ui::Color::clear());
    container_->addSubview(label_);

    buttons_ = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, 0});
    buttons_->setBackgroundColor(ui::Color::clear());
    buttons_->setHidden(true);
    container_->addSubview(buttons_);

    // Icon buttons keep their own taps: the tap recogniser leaves touches to them.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setCancelsTouchesInView(false);
    tap->addTarget(this, &MNNotesSummaryView::summaryTextAreaTapped);
    container_->addGestureRecognizer(tap);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->minimumPressDuration = 0.2;
    // Both recognisers share one handler, which goes by their state: a press lights the area up
    // when it begins, and the end of either counts as the tap.
    press->addTarget(this, &MNNotesSummaryView::summaryTextAreaTapped);
    container_->addGestureRecognizer(press);
}

// Reads the note again even if the date is the same, so this also serves as a refresh.
void MNNotesSummaryView::setDate(foundation::Date date) {
    date_ = date;
    update();
}

void MNNotesSummaryView::update() {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(date_, &year, &month, &day);
    // The note lives only until update returns. Buttons therefore carry a key in their tag rather
    // than a pointer into it.
    const std::optional<MNNote2> note = MNNote2::noteOnMonth(month, day, year);

    // Undoes the grey, centred look that an empty day before this one may have left.
    label_->setTextColor(ui::Color::black());
    label_->setTextAlignment(ui::TextAlignment::Left);
    emptyContent_ = false;
    summaryContent_ = MNDataHelper::summaryTextForNote(note ? &*note : nullptr, date_, true, true);
    if (summaryContent_.empty()) {
        emptyContent_ = true;
        label_->setTextAlignment(ui::TextAlignment::Center);
        label_->setTextColor(ui::Color::rgb(128, 128, 128));
        // An empty day shows an invitation to add a note, or nothing in companion mode.
        // emptyContent_ is true in both cases, as the text alone no longer tells.
        summaryContent_ = MNApplicationConfiguration::isCompanionMode() ? "" : foundation::Localized("Add New Note");
    }
    label_->setText(summaryContent_);

    // Old buttons go first, then the new ones are made, with the selection found again by key. The
    // highlight comes last because it replaces the text set above; a pattern from another day that
    // does not occur here leaves the text uncoloured.
    removeButtonIcons();
    addButtonIcons(note ? &*note : nullptr);
    if (highlightedString_) updateSummaryTextHighlightingString(*highlightedString_);

    // Back to the top: with an inset of 10 the resting offset is -10, not 0.
    container_->setContentOffset({0, -kInset});
    setNeedsLayout();
}

std::shared_ptr<ui::Button> MNNotesSummaryView::makeButton(std::int64_t pk, const std::string& imageName, bool selected) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 39, 32});
    // The handlers subtract kTagOffset to get the key back. A symptom and a mood may share a key
    // and so a tag; the handler attached to the button tells them apart.
    button->setTag(pk + kTagOffset);
    button->setBackgroundImage(gfx::Image::named("button"), ui::ControlState::Normal);
    button->setBackgroundImage(gfx::Image::named("buttonpressed"), ui::ControlState::Selected);
    button->setBackgroundImage(gfx::Image::named("buttonpressed"), ui::ControlState::Highlighted);
    const auto image = gfx::Image::named(imageName);
    button->setImage(image, ui::ControlState::Normal);
    button->setImage(image, ui::ControlState::Selected);
    button->setSelected(selected);
    return button;
}

void MNNotesSummaryView::addButtonIcons(const MNNote2* note) {
    std::vector<std::shared_ptr<ui::Button>> list;
    ui::Button* selected = nullptr;
    if (note) {
        for (const NoteSymptomEntry& entry : note->symptoms()) {
            const Symptom& s = entry.objectKey;
            // An entry with value -1 gets no button, just like a hidden symptom.
            if (entry.valueKey == -1 || s.hidden()) continue;
            // The flow has its own marks in the grid.
            if (!s.custom() && equalsIgnoringCase(s.name(), "Flow Notes")) continue;
            // Compared by key, since buttons and note are new after each update and pointers would
            // not match.
            const bool on = selectedSymptom_ && selectedSymptom_->primaryKey() == s.primaryKey();
            auto b = makeButton(s.primaryKey(), s.image_name() + "_button", on);
            b->setAccessibilityLabel(foundation::Localized(s.name()));
            b->addTarget(this, &MNNotesSummaryView::symptomButtonTapped, ui::ControlEvent::TouchUpInside);
            if (on) selected = b.get();
            list.push_back(b);
        }
        for (const Mood& m : note->moods()) {
            if (m.hidden()) continue;
            const bool on = selectedMood_ && selectedMood_->primaryKey() == m.primaryKey();
            auto b = makeButton(m.primaryKey(), m.image_name() + "_button", on);
            b->setAccessibilityLabel(foundation::Localized(m.name()));
            b->addTarget(this, &MNNotesSummaryView::moodButtonTapped, ui::ControlEvent::TouchUpInside);
            if (on) selected = b.get();
            list.push_back(b);
        }
        for (const MNPill& p : note->pills()) {
            if (p.hidden()) continue;
            const bool on = selectedPill_ && selectedPill_->primaryKey() == p.primaryKey();
            auto b = makeButton(p.primaryKey(), "pill_button", on);
            // The name is in the text above; the button has room for the capsule only, which it
            // shows alone in its middle (the title's room laid out whole, then given back).
            b->setTitle(p.name());
            b->titleLabel().setHidden(true);
            b->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Fill);
            if (const auto capsule = b->currentImage()) {
                // Equal and opposite insets move the image without squeezing it: a capsule 19 wide
                // in the button of 39 moves by (39 - 19) / 2 = 10.
                const double shift = (b->bounds().width - capsule->size().width) / 2;
                b->setImageEdgeInsets({0, shift, 0, -shift});
            }
            b->setAccessibilityLabel(p.name());
            b->addTarget(this, &MNNotesSummaryView::pillButtonTapped, ui::ControlEvent::TouchUpInside);
            if (on) selected = b.get();
            list.push_back(b);
        }
    }
    // Replaced only if the selected item has a button on this day; otherwise the earlier selection
    // is left as it was.
    if (selected) selectedIconButton_ = selected;
    iconButtons_ = list;
    if (list.empty()) {
        buttonRows_ = 0;
        buttons_->setHidden(true);
        return;
    }
    // Rounds up, so a part-filled row counts as a whole one: with 6 to a row, 7 icons give (7 + 6
    // - 1) / 6 = 2. perRow_ must be above zero.
    buttonRows_ = static_cast<int>((list.size() + perRow_ - 1) / perRow_);
    buttons_->setHidden(false);
    for (size_t i = 0; i < list.size(); ++i) {
        const int col = static_cast<int>(i) % perRow_, row = static_cast<int>(i) / perRow_;
        // Steps of 50 across and 42 down. With 6 to a row, index 7 is column 1 of row 1, at x = 60
        // and y = 47.
        list[i]->setFrame({10.0 + 50 * col, 5.0 + kRowHeight * row, 39, 32});
        buttons_->addSubview(list[i]);
    }
}

// Buttons must leave the view tree as well as the list, or the old ones would stay on screen. The
// selection is kept, so update can restore it.
void MNNotesSummaryView::removeButtonIcons() {
    for (const auto& b : iconButtons_) b->removeFromSuperview();
    iconButtons_.clear();
    buttons_->setHidden(true);
    buttonRows_ = 0;
}

void MNNotesSummaryView::selectFirstButtonIcon() {
    // Sends the event of a real tap, so the same handler runs and the delegate is told. Like a tap
    // it toggles: a first icon that is already selected is switched off. Without icons nothing
    // happens.
    if (ui::Button* first = firstIconButton()) first->sendActions(ui::ControlEvent::TouchUpInside);
}

void MNNotesSummaryView::layoutSubviews() {
    container_->setFrame(bounds());
    const double w = bounds().width;
    // Measured at the current width, because the height of the wrapped text sets where the buttons
    // start. With text 100 high and two rows of icons the content is 100 + 84 = 184 high.
    double h = TextSizeForLinkLabel(label_->text(), summaryFont(), 1000, w - 2 * kInset).height;
    if (buttonRows_ > 0) {
        label_->setFrame({kInset, 0, w - 2 * kInset, h});
        buttons_->setFrame({bounds().x, h, bounds().width, kRowHeight * buttonRows_});
        container_->setContentSize({w, h + kRowHeight * buttonRows_});
    } else {
        // With no text and no icons the label takes all the height between the insets, so the
        // content fits the view exactly.
        if (emptyContent_) h = bounds().height - 2 * kInset;
        label_->setFrame({kInset, 0, w - 2 * kInset, h});
        container_->setContentSize({w, h});
    }
}

std::string MNNotesSummaryView::patternForName(const std::string& name, bool isSymptom) {
    const std::string localized = foundation::Localized(name);
    // Escaped so that characters such as "(" or "+" in a name are matched literally. GLib
    // allocates the result, which is why it is copied and then freed.
    gchar* escaped = g_regex_escape_string(localized.c_str(), static_cast<gint>(localized.size()));
    std::string literal = escaped ? escaped : "";
    g_free(escaped);
    // A symptom is matched together with the brackets after its name. The lazy ".*?" stops at the
    // first ")", so "Cramps" takes in "Cramps (Mild)" and not a later pair of brackets on the same
    // line.
    return isSymptom ? literal + " \\(.*?\\)" : literal;
}

// Finds the first match regardless of case and gives its start and length in bytes, not
// characters. "Cramps (Mild)" at the start of the text gives start 0 and length 13. A pattern that
// does not compile, text that is not valid UTF-8, no match and an empty match all give no range.
std::optional<ui::TextRange> MNNotesSummaryView::firstMatch(const std::string& pattern, const std::string& text) {
    GError* error = nullptr;
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_CASELESS, static_cast<GRegexMatchFlags>(0), &error);
    if (!regex) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    std::optional<ui::TextRange> found;
    GMatchInfo* info = nullptr;
    // GRegex works on UTF-8, so the text is checked before matching; if that fails, the match is
    // not tried and info stays null.
    if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr) &&
        g_regex_match_full(regex, text.c_str(), static_cast<gssize>(text.size()), 0, static_cast<GRegexMatchFlags>(0), &info,
                           nullptr)) {
        gint start = 0, end = 0;
        if (g_match_info_fetch_pos(info, 0, &start, &end) && end > start)
            found = ui::TextRange{static_cast<size_t>(start), static_cast<size_t>(end - start)};
    }
    // GLib can create the match info even when nothing matched, so it is freed whenever it is set,
    // not only after a match.
    if (info) g_match_info_free(info);
    g_regex_unref(regex);
    return found;
}

// Starts from the plain text each time, so an earlier colour does not remain. Only the first match
// is coloured; without one the text appears plain.
void MNNotesSummaryView::updateSummaryTextHighlightingString(const std::string& pattern) {
    label_->setText("");
    gfx::AttributedString text(summaryContent_);
    if (auto range = firstMatch(pattern, summaryContent_)) {
        gfx::TextAttributes colour;
        colour.color = kHighlightColor;
        text.addAttributes(*range, colour);
    }
    label_->setAttributedText(text);
}

// Flips the tapped button and switches off the one selected before, if it is a different one.
// Switching off also forgets the highlight and restores the plain text. Switching on records
// nothing yet: the calling handler stores the pattern, the button and the item once it has found
// the item.
bool MNNotesSummaryView::toggle(ui::Button& button) {
    ui::Button* previous = selectedIconButton_.get();
    if (previous && previous != &button) previous->setSelected(false);
    button.setSelected(!button.isSelected());
    if (!button.isSelected()) {
        highlightedString_.reset();
        selectedIconButton_ = nullptr;
        label_->setText("");
        label_->setText(summaryContent_);
    }
    return button.isSelected();
}

// Called last in each handler, so the delegate finds the new selection already in place.
void MNNotesSummaryView::finishTap() {
    if (auto* d = delegate_.get()) d->notesSummaryViewDidSelectIcon(*this);
}

void MNNotesSummaryView::symptomButtonTapped(ui::Button& button) {
    const bool on = toggle(button);
    // Cleared before the lookup, so an icon switched off, or a key that finds no symptom, leaves
    // no symptom selected.
    selectedSymptom_.reset();
    if (on) {
        if (auto s = Symptom::symptomWithId(button.tag() - kTagOffset)) {
            const std::string pattern = patternForName(s->name(), true);
            updateSummaryTextHighlightingString(pattern);
            // Kept so that update can colour the same name again in the text of another day.
            highlightedString_ = pattern;
            selectedIconButton_ = &button;
            selectedSymptom_ = *s;
        }
    }
    // The other two kinds are cleared whether the icon went on or off, so at most one item is
    // selected.
    selectedMood_.reset();
    selectedPill_.reset();
    finishTap();
}

void MNNotesSummaryView::moodButtonTapped(ui::Button& button) {
    const bool on = toggle(button);
    selectedMood_.reset();
    if (on) {
        if (auto m = Mood::moodWithId(button.tag() - kTagOffset)) {
            // Without the bracket part that symptoms have: only the name itself is matched and
            // coloured.
            const std::string pattern = patternForName(m->name(), false);
            updateSummaryTextHighlightingString(pattern);
            highlightedString_ = pattern;
            selectedIconButton_ = &button;
            selectedMood_ = *m;
        }
    }
    selectedSymptom_.reset();
    selectedPill_.reset();
    finishTap();
}

// Same order as for symptoms and moods: toggle, look up by key, highlight, clear the other kinds,
// then tell the delegate.
void MNNotesSummaryView::pillButtonTapped(ui::Button& button) {
    const bool on = toggle(button);
    selectedPill_.reset();
    if (on) {
        if (auto p = MNPill::pillWithId(button.tag() - kTagOffset)) {
            const std::string pattern = patternForName(p->name(), false);
            updateSummaryTextHighlightingString(pattern);
            highlightedString_ = pattern;
            selectedIconButton_ = &button;
            selectedPill_ = *p;
        }
    }
    selectedSymptom_.reset();
    selectedMood_.reset();
    finishTap();
}

void MNNotesSummaryView::summaryTextAreaTapped(ui::GestureRecognizer& recognizer) {
    switch (recognizer.state()) {
    case ui::GestureRecognizer::State::Began:
        highlightSummaryArea();
        break;
    case ui::GestureRecognizer::State::Ended: {
        if (!buttons_->isHidden()) {
            // Measured in the grid's own coordinates, the ones the button frames use.
            const ui::Point p = recognizer.locationIn(buttons_.get());
            for (const auto& b : iconButtons_)
                if (b->frame().contains(p)) {
                    // The button handles this touch itself, so the summary tap is dropped; a
                    // highlight from a long press that began here is taken back.
                    unhighlightSummaryArea();
                    return;
                }
        }
        // Also needed at the end, because a short tap may not have passed through Began and would
        // otherwise show no reaction.
        highlightSummaryArea();
        if (auto* d = delegate_.get()) d->notesSummaryViewDidSelectSummary(*this);
        ui::Weak<MNNotesSummaryView> weak(this);
        // The highlight stays visible for 0.2 seconds. The block holds the view weakly, so it does
        // nothing if the view is gone by then.
        foundation::dispatchAfter(0.2, [weak] {
            if (auto* self = weak.get()) self->unhighlightSummaryArea();
        });
        break;
    }
    case ui::GestureRecognizer::State::Cancelled:
        unhighlightSummaryArea();
        break;
    default:
        break;
    }
}

void MNNotesSummaryView::highlightSummaryArea() {
    const ui::Color grey = ui::Color::white(246.0 / 255.0);
    container_->setBackgroundColor(grey);
    // The grid has its own background, so both are changed to keep the area one even grey.
    buttons_->setBackgroundColor(grey);
    // Keeps the text black while highlighted, also the grey text of an empty day.
    label_->setHighlightedTextColor(ui::Color::black());
    label_->setHighlighted(true);
}

// Also runs when nothing was highlighted, as after a short tap on an icon; it sets fixed values,
// so repeating it changes nothing further.
void MNNotesSummaryView::unhighlightSummaryArea() {
    container_->setBackgroundColor(ui::Color::whiteColor());
    buttons_->setBackgroundColor(ui::Color::whiteColor());
    label_->setHighlighted(false);
}
