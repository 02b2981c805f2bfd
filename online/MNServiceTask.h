#pragma once
#include <cstdint>
#include <memory>

// What a service task stands for: a running request that can be stopped.
class MNCancellable {
public:
    virtual ~MNCancellable() = default;
    // After this returns on the main loop, the request's owner hears nothing more.
    virtual void cancel() = 0;
};

// The handle that every request of the web-service layer returns. Letting go of it does not
// stop the request; cancel() does.
class MNServiceTask {
public:
    enum Type : std::uint64_t { LegacyRequest = 0, SessionTask = 1 };

    static std::shared_ptr<MNServiceTask> serviceTaskWithType(std::uint64_t type);
    explicit MNServiceTask(std::uint64_t type) : type_(type) {}

    // Stops the request; its completion and failure are not called. Does nothing without a
    // context.
    void cancel();

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    const std::shared_ptr<MNCancellable>& context() const { return context_; }
    void setContext(std::shared_ptr<MNCancellable> context) { context_ = std::move(context); }

private:
    std::uint64_t type_;
    std::shared_ptr<MNCancellable> context_;
};
