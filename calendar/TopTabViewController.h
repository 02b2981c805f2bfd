#pragma once
// Shows one of several child screens at a time under a TopTabHeaderView. A touch on a title
// (from any header: one container is open at a time) switches the child. A child hears of its
// appearance when its view enters or leaves the window.

#include <memory>
#include <vector>

#include "calendar/TopTabHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

class TopTabViewController : public ui::ViewController {
public:
    static constexpr double kHeaderHeight = 35;
    // The first child shows this long after the children are set.
    static constexpr double kDefaultSelectionDelay = 0.5;

    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const { return viewControllers_; }
    void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers);
    ui::ViewController* selectedViewController() const { return selectedViewController_.get(); }
    int selectedIndex() const { return selectedIndex_; }

    void selectViewControllerWithIndex(int index);
    void deselectViewControllerWithIndex(int index);

    TopTabHeaderView& headerView() { view(); return *headerView_; }
    ui::View& contentView() { view(); return *contentView_; }
    ui::View& contentSubview() { view(); return *contentSubview_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void selectionChanged(const foundation::Notification& notification);

    std::vector<std::shared_ptr<ui::ViewController>> viewControllers_;
    std::shared_ptr<ui::ViewController> selectedViewController_;
    int selectedIndex_ = 0;
    std::shared_ptr<TopTabHeaderView> headerView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> contentSubview_;
    foundation::ObserverToken selectionObserver_;
};
