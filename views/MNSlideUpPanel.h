#pragma once
// What the slide-up panels share: they slide up from the bottom edge of a host view, keeping an
// empty strip of `bottomInset` points clear of the host's bottom chrome, and slide away again.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

class MNSlideUpPanel : public ui::View {
public:
    static constexpr double kTopBarHeight = 45;
    static constexpr double kRemovalDelay = 0.25;

    // Slides the panel up into the host view as its topmost subview.
    void showInView(ui::View& host, float bottomInset);
    void showInView(ui::View& host) { showInView(host, 0); }
    // Slides the panel down and removes it 0.25 s later.
    void hide();

    // While it is up, Return is a tap of the button at the bar's right (Save, Done, Go) and
    // Escape one of its Cancel, where it has one shown.
    bool keyPressed(const ui::KeyStroke& key) override;

protected:
    explicit MNSlideUpPanel(const ui::Rect& frame);
    // A white panel with the grey top bar and a picker below it (the value panels' layout).
    std::shared_ptr<ui::PickerView> addTopBarAndPicker();

    // The panel's height above the inset (261 for most panels).
    virtual double contentHeight() const { return 261; }
    // The date panel keeps its own width; the others take the host's.
    virtual bool keepsOwnWidth() const { return false; }
    // Before the frame changes, and after it (before the panel is added).
    virtual void prepareToShow(float bottomInset) {}
    virtual void didResizeToShow(double hostWidth) {}
    virtual void sendWillShow() {}
    virtual void sendWillHide() {}
    virtual ui::Button* returnButton() const { return nullptr; }
    virtual ui::Button* escapeButton() const { return nullptr; }

private:
    // Each showing counts, so that the removal of an earlier hiding leaves a new showing alone.
    long showing_ = 0;
    // Shown and not yet told to hide.
    bool up_ = false;
};

// The grey bar along the top of a panel.
gfx::Color MNPanelTopBarColor();
// A top-bar button of a panel: bold system 17 shrinking to fit, black, white while
// highlighted.
std::shared_ptr<ui::Button> MNMakePanelButton(const ui::Rect& frame, const std::string& title);
// A white picker with its selection indicator below the top bar, stretching with the width.
std::shared_ptr<ui::PickerView> MNMakePanelPicker(double width);
