#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "online/MNServiceTaskHolder.h"
#include "platform/ui/AlertView.h"

class MNLoadingView;

// Asks the service to mail a password-reset link, for the typed address or, when none was
// typed, one asked for in an alert. The given view is covered while the request runs; the
// outcome is told in alerts. Releasing the handler cancels.
class MNResetPasswordHandler : public ui::AlertViewDelegate {
public:
    MNResetPasswordHandler() = default;
    ~MNResetPasswordHandler() override;

    ui::View* parentView() const { return parentView_.get(); }
    MNLoadingView& loadingView();
    const std::shared_ptr<MNServiceTask>& resetPasswordTask() const { return resetPasswordTask_.get(); }
    void setResetPasswordTask(std::shared_ptr<MNServiceTask> task) { resetPasswordTask_.set(std::move(task)); }

    // An empty address asks for one first.
    void resetPasswordOf(const std::string& email, ui::Weak<ui::View> view);
    void resetPasswordOf(const std::string& email);
    void showEmailEntryAlert();
    void cancel();

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void replied(const nlohmann::json& reply);
    void failed();
    void removeLoadingView();

    ui::Weak<ui::View> parentView_;
    std::shared_ptr<MNLoadingView> loadingView_;
    MNServiceTaskHolder resetPasswordTask_;
    std::uint64_t run_ = 0;
};
