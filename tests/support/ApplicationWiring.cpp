// Linked as an object into every test program, bench and fuzz target (an object of the support
// library would be left out when nothing calls into it): each process runs with the store tied
// to the services as the application is, from before its first test.
#include "shell/MNDataStoreDelegates.h"

namespace {

[[maybe_unused]] const bool wired = (InstallApplicationChangeDelegates(), true);

} // namespace
