#include "community/MNAddPostViewController.h"

#include <algorithm>

#include "platform/foundation/Strings.h"

void MNAddPostViewController::viewDidLoad() {
    setTitle(foundation::Localized(addingPost_ ? "New Post" : "Edit Post"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    textLabel_ = std::make_shared<ui::Label>();
    textLabel_->setNumberOfLines(0);
    textLabel_->setText(defaultText_);
    view()->addSubview(textLabel_);
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setImage(defaultImage_);
    imageView_->setContentMode(ui::ContentMode::AspectFit);
    view()->addSubview(imageView_);
}

void MNAddPostViewController::viewWillLayoutSubviews() {
    if (!textLabel_) return;
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength() + 15, width = std::max(0.0, b.width - 30);
    const double textHeight = textLabel_->sizeThatFits({width, 0}).height;
    textLabel_->setFrame({15, top, width, textHeight});
    imageView_->setFrame({15, top + textHeight + 15, width, width});
}
