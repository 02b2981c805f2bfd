// A backup service's test seam that holds a stand-in is named by the shared-state check, so a test
// that forgets to put one back is caught by name.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "online/MNBackupService.h"
#include "platform/foundation/TestSeams.h"

namespace {

TEST(BackupServiceSeams, EachSeamIsNamedWhileItHoldsAStandIn) {
    const struct {
        const char* name;
        std::function<void(bool)> set;
    } seams[] = {
        {"MNBackupService::failSnapshotForTesting", MNBackupService::failSnapshotForTesting},
        {"MNBackupService::holdDocumentForTesting", MNBackupService::holdDocumentForTesting},
        {"MNBackupService::holdStoreCopyForTesting", MNBackupService::holdStoreCopyForTesting},
    };
    namespace testseams = foundation::testseams;
    ASSERT_EQ(testseams::swapped(), "");
    for (const auto& seam : seams) {
        seam.set(true);
        EXPECT_EQ(testseams::swapped(), seam.name) << seam.name << " switched on";
        seam.set(false);
        EXPECT_EQ(testseams::swapped(), "") << seam.name << " switched off";
    }
}

} // namespace
