#pragma once
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

// The system's share sheet over the screen: the items being shared and "Cancel", which closes
// it. Present it with animation. What each sheet that appeared shared is kept, oldest first,
// so that tests can tell what the user was offered.
class ShareSheet : public ViewController {
public:
    explicit ShareSheet(std::vector<std::string> items);

    const std::vector<std::string>& items() const { return items_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void cancel();

    static const std::vector<std::vector<std::string>>& sharedItems();
    static void resetSharedItems();

private:
    std::vector<std::string> items_;
};

} // namespace ui
