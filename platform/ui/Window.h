#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ViewController;

// A window fills the screen. The application draws its windows in the order of their levels;
// alerts live in a window above the normal ones.
class Window : public View {
public:
    static constexpr double LevelNormal = 0;
    static constexpr double LevelAlert = 2000;

    Window();
    ~Window() override;

    ViewController* rootViewController() const { return root_.get(); }
    // Shows the controller's view as the window's first subview; when the window is visible the
    // old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Adds the window to the application, makes it the key window, shows it and sends the root
    // controller its appearance.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    EdgeInsets safeAreaInsets() const override;
    std::string describe() const override { return {}; }

private:
    std::shared_ptr<ViewController> root_;
    double level_ = LevelNormal;
};

} // namespace ui
