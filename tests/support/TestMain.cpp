// The main of every test program: the tests run in a home of their own (see ScratchHome).

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/ScratchHome.h"
#include "tests/support/SharedState.h"

int main(int argc, char** argv) {
    // Taken before the scratch home replaces it, for the tests that check it is never reached.
    testsupport::startingEnvironment();
    std::optional<testsupport::ScratchHome> home;
    if (!testsupport::ScratchHome::ownedByATestProgram()) {
        home.emplace();
        if (!home->ok()) {
            std::fprintf(stderr, "cannot make a home for the tests in %s\n", home->path().c_str());
            return 1;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    testsupport::checkSharedStateAroundEachTest();
    return RUN_ALL_TESTS();
}
