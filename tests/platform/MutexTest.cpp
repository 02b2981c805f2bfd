#include <future>

#include <gtest/gtest.h>

#include "platform/foundation/Mutex.h"

// The font system and the database handles take their lock again inside calls made under it.
TEST(MutexTest, ARecursiveMutexIsTakenAgainByItsHolderAndByNoOtherThread) {
    foundation::RecursiveMutex mutex;
    const auto takenElsewhere = [&mutex] {
        return std::async(std::launch::async, [&mutex] {
                   const bool taken = mutex.try_lock();
                   if (taken) mutex.unlock();
                   return taken;
               })
            .get();
    };
    mutex.lock();
    ASSERT_TRUE(mutex.try_lock()) << "its holder takes it again";
    EXPECT_FALSE(takenElsewhere()) << "held twice";
    mutex.unlock();
    EXPECT_FALSE(takenElsewhere()) << "let go once of two";
    mutex.unlock();
    EXPECT_TRUE(takenElsewhere()) << "let go as often as taken";
}
