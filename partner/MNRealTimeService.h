#pragma once

// The realtime channel to the partner. So far its life cycle; the partner issue adds the
// channel and its connection in companion and sharing modes.
class MNRealTimeService {
public:
    static MNRealTimeService& sharedService();

    // A second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }

    MNRealTimeService(const MNRealTimeService&) = delete;
    MNRealTimeService& operator=(const MNRealTimeService&) = delete;

private:
    MNRealTimeService() = default;
    bool started_ = false;
};
