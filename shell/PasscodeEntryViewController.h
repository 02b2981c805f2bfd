#pragma once
#include <array>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// Four boxes with a title above them and a message below: one step of typing a passcode.
class PasscodeEntryViewController : public ui::ViewController {
public:
    static constexpr double kBoxTop = 67, kBoxLeft = 25, kBoxGap = 8;

    PasscodeEntryViewController();

    void loadView() override;
    void viewDidLoad() override;

    // Box i (0-3) shown filled or empty; any other index does nothing.
    void setCode(int index);
    void resetCode(int index);

    const std::array<std::shared_ptr<ui::ImageView>, 4>& codeViews() { return codeViews_; }
    ui::ImageView& codeView(int index);
    ui::Label& titleView();
    ui::Label& messageView();

private:
    std::array<std::shared_ptr<ui::ImageView>, 4> codeViews_;
    std::shared_ptr<ui::Label> titleView_;
    std::shared_ptr<ui::Label> messageView_;
};
