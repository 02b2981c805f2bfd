#pragma once

// The community service. So far its life cycle; the community issue adds its observers,
// requests and onboarding flags.
class MNSocialService {
public:
    static MNSocialService& sharedService();

    // A second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }

    MNSocialService(const MNSocialService&) = delete;
    MNSocialService& operator=(const MNSocialService&) = delete;

private:
    MNSocialService() = default;
    bool started_ = false;
};
