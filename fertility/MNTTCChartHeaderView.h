#pragma once
// The band above the TTC chart: the title of the shown cycle (or of the two compared cycles),
// previous / next / choose taps, and a message under the title.

#include <memory>
#include <optional>
#include <string>

#include "model/Period.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class MNTTCChartHeaderView;

// Every message defaults to nothing, so a delegate answers only the taps it cares about.
class MNTTCChartHeaderViewDelegate : public virtual ui::Object {
public:
    virtual void ttcChartHeaderViewDidTapPreviousCycle(MNTTCChartHeaderView& header) {}
    virtual void ttcChartHeaderViewDidTapNextCycle(MNTTCChartHeaderView& header) {}
    virtual void ttcChartHeaderViewDidTapCurrentCycle(MNTTCChartHeaderView& header) {}
};

class MNTTCChartHeaderView : public ui::View {
public:
    static constexpr double kTitleFontSize = 18, kMarkFontSize = 22, kMessageFontSize = 17;
    static constexpr long kMessageLines = 100;
    // The first title while two cycles are compared.
    static ui::Color compareColor() { return ui::Color::rgb(0, 155, 221); }

    explicit MNTTCChartHeaderView(const ui::Rect& frame);

    const std::optional<Period>& cycle1() const { return cycle1_; }
    void setCycle1(std::optional<Period> cycle);
    const std::optional<Period>& cycle2() const { return cycle2_; }
    void setCycle2(std::optional<Period> cycle);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    const ui::Color& highlightColor() const { return highlightColor_; }
    void setHighlightColor(const ui::Color& color);
    bool enabledPreviousCycleSelection() const { return enabledPrevious_; }
    void setEnabledPreviousCycleSelection(bool on);
    bool enabledNextCycleSelection() const { return enabledNext_; }
    void setEnabledNextCycleSelection(bool on);
    MNTTCChartHeaderViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNTTCChartHeaderViewDelegate> delegate) { delegate_ = delegate; }

    // The bottom of the message: the height the owner gives the band.
    float contentHeight() const;

    ui::Label& cycleLabel() { return *cycleLabel_; }
    ui::Label& cycle2Label() { return *cycle2Label_; }
    ui::Label& prevLabel() { return *prevLabel_; }
    ui::Label& nextLabel() { return *nextLabel_; }
    ui::Label& messageLabel() { return *messageLabel_; }
    ui::Button& cycleButton() { return *cycleButton_; }
    ui::Button& prevButton() { return *prevButton_; }
    ui::Button& nextButton() { return *nextButton_; }

    // Button actions.
    void prevCycle();
    void nextCycle();
    void chooseCycle();

    // A cycle's title: its start day in "MMMM d, yyyy" of the user's locale, upper-cased.
    static std::string titleForCycle(const Period& cycle);

private:
    void setup();
    void updateCycleLabel();
    void updatePrevNextCycleControls();
    void updateMessageLabel();

    std::optional<Period> cycle1_;
    std::optional<Period> cycle2_;
    std::optional<std::string> message_;
    ui::Color highlightColor_ = ui::Color::black();
    bool enabledPrevious_ = false;
    bool enabledNext_ = false;
    ui::Weak<MNTTCChartHeaderViewDelegate> delegate_;
    std::shared_ptr<ui::Label> cycleLabel_, cycle2Label_, prevLabel_, nextLabel_, messageLabel_;
    std::shared_ptr<ui::Button> cycleButton_, prevButton_, nextButton_;
};
