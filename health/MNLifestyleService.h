#pragma once

// The lifestyle service: the exercise list and its updates. So far its life cycle; the
// lifestyle issue adds the exercise import and refresh.
class MNLifestyleService {
public:
    static MNLifestyleService& sharedService();

    // A second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }

    MNLifestyleService(const MNLifestyleService&) = delete;
    MNLifestyleService& operator=(const MNLifestyleService&) = delete;

private:
    MNLifestyleService() = default;
    bool started_ = false;
};
