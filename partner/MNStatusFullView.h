#pragma once
// One message over a whole area, in place of content that cannot be shown (an account that is
// not active, an invitation not yet accepted).

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// Light grey, the message bold and centred, inset 20 points from every edge.
class MNStatusFullView : public ui::View {
public:
    static constexpr int kLabelTag = 1;
    static constexpr double kInset = 20;

    explicit MNStatusFullView(const ui::Rect& frame);

    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    ui::Label& label() { return *label_; }

    void layoutSubviews() override;

private:
    std::string message_;
    std::shared_ptr<ui::Label> label_;
};
