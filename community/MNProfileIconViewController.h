#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

class MNProfileIconViewController;

class MNProfileIconViewControllerDelegate : public virtual ui::Object {
public:
    virtual void profileIconControllerDidSelectImage(MNProfileIconViewController&, const gfx::ImageRef& image) {}
};

// The grid of ready-made profile icons. "Done" hands the delegate the selected icon and closes
// the screen; "Cancel" only closes it. Done waits until an icon is selected.
class MNProfileIconViewController : public ui::ViewController {
public:
    static constexpr int kIconCount = 6;
    static constexpr double kIconSide = 80;

    explicit MNProfileIconViewController(std::string interfaceFile = "MNProfileIconViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    MNProfileIconViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNProfileIconViewControllerDelegate> delegate) { delegate_ = delegate; }

    // The icon pictures' resource names, in grid order.
    static std::string iconName(int index);
    std::optional<int> selectedIndex() const { return selected_; }
    void selectIcon(int index);

    void viewDidLoad() override;
    void done();
    void cancel();

private:
    void iconTapped(ui::Button& button);

    std::string interfaceFile_;
    ui::Weak<MNProfileIconViewControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ui::Button>> icons_;
    std::optional<int> selected_;
};
