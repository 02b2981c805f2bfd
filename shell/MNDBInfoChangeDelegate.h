#pragma once
#include <memory>
#include <string>

#include "model/MNModelChangeDelegate.h"

// Turns saved and removed settings rows into notifications and recomputations: the TTC method
// switches, the default cycle and ovulation settings and the luteal-prediction switch. Every
// row marks the partner copy out of date.
class MNDBInfoChangeDelegate : public MNModelChangeDelegate,
                               public std::enable_shared_from_this<MNDBInfoChangeDelegate> {
public:
    using MNModelChangeDelegate::didRemove;
    using MNModelChangeDelegate::didSave;

    void didSave(const DBInfo& row) override;
    void didRemove(const DBInfo& row) override;

    // Posts MNTTCMethodStateChangedNotification for the method whose switch the key is; a key
    // that names no method posts nothing.
    void notifyTTCMethodKey(const std::string& key, bool state);

private:
    std::shared_ptr<const void> keepAlive() { return weak_from_this().lock(); }
};
