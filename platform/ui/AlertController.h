#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class AlertBox;
class TextField;

enum class AlertControllerStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void()> handler;
};

// An alert or action sheet presented as a screen (over the presenter, which stays on screen).
// Its box is shown in the alert window like any alert, so the driver presses its buttons the
// same way. A pressed action dismisses the controller and then runs the action's handler.
class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    ~AlertController() override;

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    // A text field (alerts only), set up by `configure`.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    std::vector<TextField*> textFields() const;
    const std::string& message() const { return message_; }
    AlertControllerStyle preferredStyle() const { return style_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Used by the box: a button was pressed.
    void actionPressed(int index);

private:
    std::string message_;
    AlertControllerStyle style_;
    std::vector<AlertAction> actions_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::shared_ptr<AlertBox> box_;
    bool handled_ = false;
};

} // namespace ui
