#pragma once
// The legend screen: a sample of every day mark with its name, where to add the marks that
// come from a note, and the forecast disclaimer.

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class LegendsViewController : public ui::ViewController {
public:
    LegendsViewController();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Label>& periodHeavyInstructionsLabel() const { return periodHeavyInstructionsLabel_; }
    const std::shared_ptr<ui::Label>& intimateInstructionsLabel() const { return intimateInstructionsLabel_; }
    const std::shared_ptr<ui::Label>& spottingInstructionsLabel() const { return spottingInstructionsLabel_; }
    const std::shared_ptr<ui::LinkLabel>& disclaimerLabel() const { return disclaimerLabel_; }
    const std::shared_ptr<ui::View>& fertileIconView() const { return fertileIconView_; }
    const std::shared_ptr<ui::View>& noteKeyView() const { return noteKeyView_; }
    // The eleven mark names and the three instructions, in reading order.
    const std::vector<std::shared_ptr<ui::Label>>& legendLabels() const { return labels_; }

    // The screen stands upright only.
    bool shouldAutorotate() const { return false; }

private:
    void layoutUI();
    std::shared_ptr<ui::Label> addLabel(double y, double height, const std::string& text, double fontSize);

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    std::shared_ptr<ui::Label> periodHeavyInstructionsLabel_, intimateInstructionsLabel_, spottingInstructionsLabel_;
    std::shared_ptr<ui::LinkLabel> disclaimerLabel_;
    std::shared_ptr<ui::View> fertileIconView_, noteKeyView_;
};
