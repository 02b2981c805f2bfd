#pragma once
#include "model/MNModelChangeDelegate.h"

// A change of the symptom, mood or pill catalogue only marks the partner copy out of date. One
// object per catalogue class.
class MNSymptomMoodPillChangeDelegate : public MNModelChangeDelegate {
public:
    using MNModelChangeDelegate::didRemove;
    using MNModelChangeDelegate::didSave;
    using MNModelChangeDelegate::willRemove;
    using MNModelChangeDelegate::willSave;

    void willSave(const Symptom&) override {}
    void didSave(const Symptom&) override;
    void willRemove(const Symptom&) override {}
    void didRemove(const Symptom&) override;

    void willSave(const Mood&) override {}
    void didSave(const Mood&) override;
    void willRemove(const Mood&) override {}
    void didRemove(const Mood&) override;

    void willSave(const MNPill&) override {}
    void didSave(const MNPill&) override;
    void willRemove(const MNPill&) override {}
    void didRemove(const MNPill&) override;
};
