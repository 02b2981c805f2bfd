#pragma once
// The TTC chart's sharing: the share sheet, the chart's picture by e-mail, and the picture as a
// community post once a group is chosen and the profile checks pass. It answers the sheet, the
// mail composer, the group choice and the checks it brings up; the chart screen it serves gives
// the picture and the words.
#include <memory>
#include <optional>

#include "community/MNPreAddPostOperation.h"
#include "community/TTCGroupSelectTableViewController.h"
#include "community/service/MNSymptomGroup.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/AlertView.h"

class TTCChartsViewController;

class TTCChartSharing : public ui::ActionSheetDelegate,
                        public mail::ComposeDelegate,
                        public TTCGroupSelectTableViewControllerDelegate,
                        public MNPreAddPostOperationDelegate {
public:
    static constexpr long kShareSheetTag = 100;

    // screen: the chart screen, which outlives this (it holds it).
    explicit TTCChartSharing(TTCChartsViewController& screen) : screen_(screen) {}

    void loadShareOptions();
    void emailChart();
    void loadTTCGroupSelectVC();
    void shareChartOnSocial();
    void signup();
    void loadAddPostVC();
    const std::optional<MNSymptomGroup>& ttcGroup() const { return ttcGroup_; }
    MNPreAddPostOperation* preAddPostOperation() const { return preAddPostOperation_.get(); }

    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void mailComposeControllerDidFinish(mail::ComposeViewController&, mail::ComposeResult result,
                                        const std::optional<foundation::Error>& error) override;
    void ttcGroupSelectTableViewController(TTCGroupSelectTableViewController&,
                                           const std::optional<MNSymptomGroup>& didSelectGroup) override;
    void preAddPostOperationDidFinish(MNPreAddPostOperation&) override;
    void preAddPostOperationDidCancel(MNPreAddPostOperation&) override;
    void preAddPostOperationUpdateNameOrAgeRequired(MNPreAddPostOperation&) override;

private:
    TTCChartsViewController& screen_;
    std::optional<MNSymptomGroup> ttcGroup_;
    std::shared_ptr<ui::ActionSheet> shareSheet_;
    std::shared_ptr<mail::ComposeViewController> composer_;
    std::shared_ptr<MNPreAddPostOperation> preAddPostOperation_;
};
