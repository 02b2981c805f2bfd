#pragma once
#include <memory>

#include "online/MNServiceTask.h"

// The running request of a screen or service. Setting another cancels the one it replaces,
// and letting the holder go cancels what it holds: a request whose owner is gone reports
// nothing.
class MNServiceTaskHolder {
public:
    MNServiceTaskHolder() = default;
    ~MNServiceTaskHolder() { set(nullptr); }
    MNServiceTaskHolder(const MNServiceTaskHolder&) = delete;
    MNServiceTaskHolder& operator=(const MNServiceTaskHolder&) = delete;

    const std::shared_ptr<MNServiceTask>& get() const { return task_; }
    void set(std::shared_ptr<MNServiceTask> task) {
        if (task_ && task_ != task) task_->cancel();
        task_ = std::move(task);
    }

private:
    std::shared_ptr<MNServiceTask> task_;
};
