#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

class MNProfileIconViewController;

// Told of the icon chosen with "Done"; a delegate that is set answers every method.
class MNProfileIconViewControllerDelegate : public virtual ui::Object {
public:
    // `image` is none when Done was pressed without a choice.
    virtual void profileIconControllerDidSelectImage(MNProfileIconViewController&, const gfx::ImageRef& image) {}
};

// The grid of ready-made profile icons. A tap marks an icon with a yellow border; "Done" hands
// the delegate the marked icon's picture (none without a choice) and closes the screen,
// "Cancel" only closes it.
class MNProfileIconViewController : public ui::ViewController {
public:
    static constexpr int kIconCount = 9;
    static constexpr int kColumns = 3;
    static constexpr double kIconSide = 80;

    explicit MNProfileIconViewController(std::string interfaceFile = "MNProfileIconViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    MNProfileIconViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNProfileIconViewControllerDelegate> delegate) { delegate_ = delegate; }

    // The icon pictures' resource names, in grid order.
    static std::string iconName(int index);
    ui::View* contentSubview() const { return contentSubview_.get(); }
    const std::vector<std::shared_ptr<ui::Button>>& iconButtons() const { return icons_; }
    // The chosen icon's button, none at first.
    ui::Button* currentlySelected() const { return currentlySelected_.get(); }
    // Its place in the grid.
    std::optional<int> selectedIndex() const;
    // Chooses the icon at that place of the grid, as a tap on it does.
    void selectIcon(int index);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void chooseProfileIcon(ui::Button& button);
    void doneSelecting();
    void cancelSelecting();

private:
    std::string interfaceFile_;
    ui::Weak<MNProfileIconViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::vector<std::shared_ptr<ui::Button>> icons_;
    ui::Weak<ui::Button> currentlySelected_;
};
