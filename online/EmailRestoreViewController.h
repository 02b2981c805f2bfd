#pragma once
#include <memory>
#include <string>

#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

// Five pages, swiped sideways, that show how to restore the data from a backup mail.
class EmailRestoreViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kPages = 5;

    explicit EmailRestoreViewController(std::string interfaceFile = "EmailRestoreViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    // The instruction of page `page` (0 to 4), localised.
    static std::string instruction(int page);

    ui::ScrollView* restoreEmailScrollView() const { return restoreEmailScrollView_.get(); }
    ui::PageControl* pageInstructionsControl() const { return pageInstructionsControl_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void setupEmailInstructionsUI();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::ScrollView> restoreEmailScrollView_;
    std::shared_ptr<ui::PageControl> pageInstructionsControl_;
};
