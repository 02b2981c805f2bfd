#pragma once
#include <cstdint>
#include <functional>

class Period;
class MNNote2;
class Symptom;
class Mood;
class MNPill;
class DBInfo;
class Database;

// What a record class tells its class-wide change delegate. Every operation is optional: the
// bodies here do nothing, and a delegate overrides the ones it answers. A record class holds
// one delegate (or none) and calls it for its own record type only.
class MNModelChangeDelegate {
public:
    virtual ~MNModelChangeDelegate() = default;

    virtual void willSave(const Period&) {}
    virtual void didSave(const Period&) {}
    virtual void willRemove(const Period&) {}
    virtual void didRemove(const Period&) {}

    // Inside the entry's own unit of work, once its row is written or deleted: what must be
    // kept with the change (a result it asks for) is written here and commits with it; false
    // undoes the change.
    virtual bool keepWith(const Period&, Database&) { return true; }
    virtual bool keepWith(const MNNote2&, Database&) { return true; }
    // keepWith for notes rewritten on a worker in one unit there, each keeping its day: made on
    // the main loop before the unit starts, it is called with each note's day and may use
    // nothing that lives on the main loop. None: nothing to keep.
    using NoteKeeper = std::function<bool(std::int64_t day, Database&)>;
    virtual NoteKeeper noteKeeperOffMain() { return nullptr; }

    virtual void willSave(const MNNote2&) {}
    virtual void didSave(const MNNote2&) {}
    virtual void willRemove(const MNNote2&) {}
    virtual void didRemove(const MNNote2&) {}

    virtual void willSave(const Symptom&) {}
    virtual void didSave(const Symptom&) {}
    virtual void willRemove(const Symptom&) {}
    virtual void didRemove(const Symptom&) {}

    virtual void willSave(const Mood&) {}
    virtual void didSave(const Mood&) {}
    virtual void willRemove(const Mood&) {}
    virtual void didRemove(const Mood&) {}

    virtual void willSave(const MNPill&) {}
    virtual void didSave(const MNPill&) {}
    virtual void willRemove(const MNPill&) {}
    virtual void didRemove(const MNPill&) {}

    virtual void willSave(const DBInfo&) {}
    virtual void didSave(const DBInfo&) {}
    virtual void willRemove(const DBInfo&) {}
    virtual void didRemove(const DBInfo&) {}

    virtual void willRemoveAll() {}
    virtual void didRemoveAll() {}
};
