#pragma once
// The selected day's summary under the calendar grid: the day's text and one icon per symptom,
// mood and pill. A tap on the text opens the day's editor; a tap on an icon selects that item,
// colours its name in the text and lets the calendar mark every day that holds it. The
// selection outlives changes of day.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/CalendarDayMarkViews.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class MNNote2;
class MNNotesSummaryView;

class MNNotesSummaryViewDelegate : public virtual ui::Object {
public:
    virtual void notesSummaryViewDidSelectIcon(MNNotesSummaryView&) {}
    virtual void notesSummaryViewDidSelectSummary(MNNotesSummaryView&) {}
};

class MNNotesSummaryView : public ui::View {
public:
    static constexpr long kTagOffset = 1000;

    explicit MNNotesSummaryView(const ui::Rect& frame);

    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date);
    void update();
    void selectFirstButtonIcon();

    void setDelegate(ui::Weak<MNNotesSummaryViewDelegate> d) { delegate_ = d; }
    int totalButtonIconsPerRow() const { return perRow_; }
    void setTotalButtonIconsPerRow(int n) { perRow_ = n > 0 ? n : 1; }

    const std::string& summaryContent() const { return summaryContent_; }
    const std::optional<std::string>& highlightedString() const { return highlightedString_; }
    bool emptyContent() const { return emptyContent_; }
    int buttonRows() const { return buttonRows_; }
    // The item selected now, as the calendar marks it.
    CalendarMarkSelection selection() const { return {selectedSymptom_, selectedMood_, selectedPill_}; }

    ui::ScrollView& summaryContainerView() { return *container_; }
    ui::LinkLabel& summaryLabel() { return *label_; }
    ui::View& summaryButtonsContainerView() { return *buttons_; }
    // The icon buttons of the day, in order.
    std::vector<std::shared_ptr<ui::Button>> iconButtons() const { return iconButtons_; }
    ui::Button* firstIconButton() const { return iconButtons_.empty() ? nullptr : iconButtons_.front().get(); }

    void layoutSubviews() override;

    // The pattern's first match in the text, case-insensitive over UTF-8, in bytes.
    static std::optional<ui::TextRange> firstMatch(const std::string& pattern, const std::string& text);
    // The pattern for a selected item: its localized name as a literal, and for a symptom the
    // bracketed level that follows it in the text.
    static std::string patternForName(const std::string& name, bool isSymptom);

private:
    void addButtonIcons(const MNNote2* note);
    void removeButtonIcons();
    std::shared_ptr<ui::Button> makeButton(std::int64_t pk, const std::string& imageName, bool selected);
    void symptomButtonTapped(ui::Button& button);
    void moodButtonTapped(ui::Button& button);
    void pillButtonTapped(ui::Button& button);
    // What the three share: returns whether the button is now selected.
    bool toggle(ui::Button& button);
    void finishTap();
    void updateSummaryTextHighlightingString(const std::string& pattern);
    void summaryTextAreaTapped(ui::GestureRecognizer& recognizer);
    void highlightSummaryArea();
    void unhighlightSummaryArea();

    foundation::Date date_;
    std::string summaryContent_;
    std::optional<std::string> highlightedString_;
    std::optional<Symptom> selectedSymptom_;
    std::optional<Mood> selectedMood_;
    std::optional<MNPill> selectedPill_;
    ui::Weak<ui::Button> selectedIconButton_;
    std::vector<std::shared_ptr<ui::Button>> iconButtons_;
    int perRow_ = 6;
    int buttonRows_ = 0;
    bool emptyContent_ = false;
    ui::Weak<MNNotesSummaryViewDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> container_;
    std::shared_ptr<ui::LinkLabel> label_;
    std::shared_ptr<ui::View> buttons_;
};
