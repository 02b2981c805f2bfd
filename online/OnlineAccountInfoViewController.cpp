#include "online/OnlineAccountInfoViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

void OnlineAccountInfoViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    setView(root);
}

void OnlineAccountInfoViewController::viewDidLoad() {
    setTitle(Localized("Account"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain,
                                                                  this, &OnlineAccountInfoViewController::cancel));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
}

void OnlineAccountInfoViewController::cancel() { dismissViewController(true); }
