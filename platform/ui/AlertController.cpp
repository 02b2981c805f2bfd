/*
 * Presents an alert or sheet as a view controller whose own view is an inert, screen-sized
 * placeholder, while the visible part is a ControllerBox in the alert window. Actions and fields
 * gather in the controller first; the first viewWillAppear hands them to the box, so later
 * additions do not reach it. A pressed button comes back through notifyClicked to actionPressed,
 * which closes the box, dismisses the controller and then runs the handler.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace ui {
namespace {

// The box of an alert controller: buttons in the order of the actions, the cancel action as
// the cancel button.
class ControllerBox : public AlertBox {
public:
    ControllerBox(AlertController* owner, bool sheet, const std::string& title, const std::string& message,
                  const std::vector<AlertAction>& actions, const std::vector<std::shared_ptr<TextField>>& fields)
        : owner_(owner), sheet_(sheet) {
        setTitle(title);
        setMessage(message);
        fields_ = fields;
        for (size_t i = 0; i < actions.size(); ++i) {
            int index = addButton(actions[i].title);
            if (actions[i].style == AlertActionStyle::Cancel) setCancelButtonIndex(index);
            if (actions[i].style == AlertActionStyle::Destructive) destructiveIndex_ = index;
        }
        // destructiveIndex_ is set by plain assignment after addButton has rebuilt, so this last
        // rebuild is what colours a destructive button that was added last.
        rebuild();
    }

protected:
    bool isSheet() const override { return sheet_; }
    void notifyClicked(int index) override {
        if (auto o = owner_.get()) o->actionPressed(index);
    }
    void notifyWillPresent() override {}
    void notifyDidPresent() override {}
    void notifyWillDismiss(int) override {}
    void notifyDidDismiss(int) override {}
    std::vector<int> layoutOrder() const override {
        if (!sheet_) return AlertBox::layoutOrder();
        std::vector<int> order;
        for (int i = 0; i < numberOfButtons(); ++i)
            if (i != cancelButtonIndex()) order.push_back(i);
        if (cancelButtonIndex() >= 0) order.push_back(cancelButtonIndex());
        return order;
    }

private:
    Weak<AlertController> owner_;
    bool sheet_;
};

} // namespace

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(title);
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

AlertController::~AlertController() {
    // The stack of shown alerts also owns the box, so it would stay up after its controller; -1
    // says that no button was pressed.
    if (box_) box_->dismiss(-1, false);
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    if (style_ != AlertControllerStyle::Alert) return;
    auto f = std::make_shared<TextField>();
    f->setBorderStyle(TextBorderStyle::Line);
    f->setFont(Font::systemFont(13));
    f->setBackgroundColor(Color::whiteColor());
    if (configure) configure(*f);
    fields_.push_back(f);
}

std::vector<TextField*> AlertController::textFields() const {
    std::vector<TextField*> out;
    for (auto& f : fields_) out.push_back(f.get());
    return out;
}

void AlertController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setUserInteractionEnabled(false);
    setView(v);
}

void AlertController::viewWillAppear(bool) {
    if (box_) return;
    box_ = std::make_shared<ControllerBox>(this, style_ == AlertControllerStyle::ActionSheet, title(), message_, actions_, fields_);
    box_->show();
}

void AlertController::viewWillDisappear(bool) {
    if (box_ && box_->isVisible()) box_->dismiss(-1, false);
}

void AlertController::actionPressed(int index) {
    // handled_ lets one press through per controller, so a handler cannot run twice.
    if (handled_ || index < 0 || index >= static_cast<int>(actions_.size())) return;
    handled_ = true;
    auto handler = actions_[index].handler;
    // The completion captures this reference to keep the controller alive until the handler has
    // run.
    auto keep = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    // This clears the box's visible flag, so pressButton, which is still running further up the
    // stack, skips its own animated dismissal.
    if (box_) box_->dismiss(index, false);
    dismissViewController(true, [handler, keep] {
        if (handler) handler();
    });
}

} // namespace ui
