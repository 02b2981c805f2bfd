#pragma once
#include <map>
#include <memory>

#include "model/MNApplicationConfiguration.h"
#include "online/MNDataShareService.h"
#include "online/MNDataShareServiceUploader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

// What MNDataShareService observes and the delegate of its alerts, kept out of its header,
// which the record classes include.
struct MNDataShareService::Observers : ui::AlertViewDelegate {
    explicit Observers(MNDataShareService& service) : service(service) {}

    void reset() {
        account.reset();
        restoreDone.reset();
        mode.reset();
        storeReady.reset();
        tags.clear();
    }

    // While an upload runs: the mode leaving sharing ends it silently.
    void watchModeWhileUploading() {
        mode = foundation::NotificationCenter::defaultCenter().addObserver(
            MNApplicationModeChangedNotification, [](const foundation::Notification&) {
                auto& uploader = MNDataShareServiceUploader::sharedService();
                if (MNApplicationConfiguration::mode() != MNApplicationModeSharing && uploader.isUploading())
                    uploader.cancel();
            });
    }

    ui::Weak<ui::AlertViewDelegate> alertDelegate() { return ui::Weak<ui::AlertViewDelegate>(this); }
    void tagAlert(const ui::AlertView& alert, int tag) {
        if (tag != 0) tags[&alert] = tag;
    }
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override {
        const auto it = tags.find(&alert);
        const int tag = it == tags.end() ? 0 : it->second;
        if (it != tags.end()) tags.erase(it);
        service.alertViewDidDismiss(tag, buttonIndex);
    }

    MNDataShareService& service;
    foundation::ObserverToken account;
    foundation::ObserverToken restoreDone;
    foundation::ObserverToken mode;
    // While the first partner copy waits for the store to open.
    foundation::ObserverToken storeReady;
    std::map<const ui::AlertView*, int> tags;
};
