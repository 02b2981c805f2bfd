#pragma once
// The new-post composer of the community. A least version: it keeps what the screens opening
// it hand over and shows the default picture and text.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class MNAddPostViewController : public ui::ViewController {
public:
    explicit MNAddPostViewController(std::string interfaceFile = "MNAddPostViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::optional<std::string>& groupId() const { return groupId_; }
    void setGroupId(std::optional<std::string> id) { groupId_ = std::move(id); }
    std::int32_t postTypesGroup() const { return postTypesGroup_; }
    void setPostTypesGroup(std::int32_t group) { postTypesGroup_ = group; }
    bool isAddingPost() const { return addingPost_; }
    void setIsAddingPost(bool adding) { addingPost_ = adding; }
    const gfx::ImageRef& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::ImageRef image) { defaultImage_ = std::move(image); }
    const std::string& defaultText() const { return defaultText_; }
    void setDefaultText(std::string text) { defaultText_ = std::move(text); }
    // The screen to return to once posted.
    ui::ViewController* popToViewController() const { return popTo_.get(); }
    void setPopToViewController(ui::Weak<ui::ViewController> screen) { popTo_ = screen; }

    ui::ImageView* imageView() const { return imageView_.get(); }
    ui::Label* textLabel() const { return textLabel_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::string interfaceFile_;
    std::optional<std::string> groupId_;
    std::int32_t postTypesGroup_ = 0;
    bool addingPost_ = false;
    gfx::ImageRef defaultImage_;
    std::string defaultText_;
    ui::Weak<ui::ViewController> popTo_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> textLabel_;
};
