#pragma once
#include <functional>
#include <string>

class Database;

// Tests: a handle tells the observer, on the calling thread and at each statement's boundaries,
// what the thread does, so that a test can order two threads' statements. Set it before other
// threads use the handle and clear it (nullptr) after they are done.
namespace database_testing {

enum class Step {
    Writing, // an update is about to run
    Written, // it ran (or failed)
    Waiting, // the thread waits for another thread's unit of work (or statement) to end
};
using StepObserver = std::function<void(Step, const std::string& sql)>;
void setStepObserver(const Database& db, StepObserver observer);

} // namespace database_testing
