#pragma once
#include <memory>

#include "model/MNModelChangeDelegate.h"

// Fans a saved or removed day note out to the partner copy, the TTC updater and the health-store
// export. The notes told together (NotesToldTogether) reach each of them once, when the batch
// ends.
class MNNoteChangeDelegate : public MNModelChangeDelegate {
public:
    using MNModelChangeDelegate::didRemove;
    using MNModelChangeDelegate::didSave;
    using MNModelChangeDelegate::willRemove;
    using MNModelChangeDelegate::willSave;
    using MNModelChangeDelegate::keepWith;

    // The TTC computation the change asks for, kept with it.
    bool keepWith(const MNNote2& note, Database& db) override;
    NoteKeeper noteKeeperOffMain() override;
    void willSave(const MNNote2&) override {}
    void didSave(const MNNote2& note) override;
    void willRemove(const MNNote2&) override {}
    void didRemove(const MNNote2& note) override;

    struct Batch;

private:
    void noteChanged(const MNNote2& note);

    // The batch being told, gathered note by note.
    std::shared_ptr<Batch> batch_;
};
