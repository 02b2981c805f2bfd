#pragma once
#include "model/Database.h"

// One exercise of the standard catalogue (its own database, table exercises) or of the
// activities met in fitness-tracker imports (main database, table fitbit_exercises).
class MNExercise {
public:
    static void useDatabaseForStandard(DatabaseHandle db) { standardDb_ = std::move(db); }
    static void useDatabaseForFitbit(DatabaseHandle db) { fitbitDb_ = std::move(db); }
    static const DatabaseHandle& standardDatabase() { return standardDb_; }
    static const DatabaseHandle& fitbitDatabase() { return fitbitDb_; }
    static void resetClassState() {
        standardDb_.reset();
        fitbitDb_.reset();
    }

private:
    static inline DatabaseHandle standardDb_;
    static inline DatabaseHandle fitbitDb_;
};
