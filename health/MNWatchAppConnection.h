#pragma once
#include <memory>

// The link with the application on the user's paired watch. Here is what the change delegates
// call; the session handling, the requests and the countdown dictionary join this class with
// the watch-session stand-in.
class MNWatchAppConnection {
public:
    // The one watch link of the process (or the stand-in a test put in its place).
    static MNWatchAppConnection& sharedConnection();
    // Tests: puts a stand-in (a recording double) in place of the shared link; none restores it.
    static void setSharedConnectionForTesting(std::shared_ptr<MNWatchAppConnection> connection);

    virtual ~MNWatchAppConnection() = default;

    // Pushes a fresh countdown to the paired watch; nothing while no watch is paired with an
    // activated session.
    virtual void sendCountdownUpdate();
    // Becomes the delegate of the device's watch session and activates it, once at launch;
    // nothing on a device without watch sessions.
    virtual void activate();

protected:
    MNWatchAppConnection() = default;
};
