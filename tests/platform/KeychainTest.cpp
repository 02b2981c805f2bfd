/*
 * Drives the process-wide secret store through its add, lookup, store, remove and value calls, and
 * checks both the answers and the JSON file underneath. Some tests write that file themselves
 * before the first call, so that the store meets damaged text, odd bytes or leftovers of a broken
 * write. Others make a write fail or let many threads write at once, then read the items back to
 * see that none changed or vanished. The store's file follows the current data folder, so a test
 * that moves the folder has to put it back before it ends.
 */
#include <sys/stat.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using keychain::Keychain;

class KeychainTest : public testsupport::AppTest {
protected:
    // The one shared instance, not a fresh store for each test: what a test finds in it depends on
    // the file in the current data folder.
    Keychain& chain = Keychain::shared();
};

TEST_F(KeychainTest, AddLookUpAndDeleteAnswerTheirStatuses) {
    std::string value;
    EXPECT_EQ(chain.lookup("a", value), keychain::StatusItemNotFound);
    EXPECT_EQ(chain.remove("a"), keychain::StatusItemNotFound);
    EXPECT_EQ(chain.add("a", "one"), keychain::StatusSuccess);
    EXPECT_EQ(chain.add("a", "two"), keychain::StatusDuplicateItem);
    EXPECT_EQ(chain.lookup("a", value), keychain::StatusSuccess);
    EXPECT_EQ(value, "one"); // a duplicate leaves the item as it was
    // Unlike add, store replaces an item that exists and creates one that doesn't, here both in
    // one call.
    EXPECT_EQ(chain.store({{"a", "three"}, {"b", "four"}}), keychain::StatusSuccess);
    EXPECT_EQ(chain.value("a"), "three");
    EXPECT_EQ(chain.value("b"), "four");
    EXPECT_EQ(chain.remove("a"), keychain::StatusSuccess);
    EXPECT_EQ(chain.value("a"), std::nullopt);
    EXPECT_EQ(chain.value("b"), "four");
}

TEST_F(KeychainTest, ItemsLiveInOnePrivateFileOfTheDataFolderOutsideTheDocuments) {
    ASSERT_EQ(chain.add("com.menolia.app.KEY", "0123456789abcdef0123456789abcdef"), keychain::StatusSuccess);
    const fs::path file = Keychain::file();
    EXPECT_EQ(file, folder_.path() / "keychain.json");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits from the mode; 0600 leaves reading and writing to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : fs::recursive_directory_iterator(foundation::Folders::documents())) {
        if (!entry.is_regular_file()) continue;
        // The search is for 16 characters, half of the stored value, so a copy cut short after its
        // first half would be found too.
        EXPECT_EQ(foundation::readFile(entry.path())->find("0123456789abcdef"), std::string::npos) << entry.path();
    }
    // Nothing of the value stays in the folder beside the file (no temporary copies).
    std::size_t files = 0;
    // Each entry adds 1 or 0, so subfolders don't count and the store's own file is the one
    // expected.
    for (const auto& entry : fs::directory_iterator(folder_.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(KeychainTest, AFileThatDoesNotParseIsKeptAsideAndTheStoreStartsEmpty) {
    // The text breaks off inside an item. The read that follows is what moves it aside, and the
    // add after that must not touch the copy.
    ASSERT_TRUE(foundation::writeFileAtomically(Keychain::file(), "{\"items\": {\"a\": "));
    EXPECT_EQ(chain.value("a"), std::nullopt);
    EXPECT_TRUE(fs::exists(Keychain::file().string() + ".unreadable"));
    EXPECT_EQ(chain.add("a", "fresh"), keychain::StatusSuccess);
    EXPECT_EQ(chain.value("a"), "fresh");
    EXPECT_EQ(*foundation::readFile(Keychain::file().string() + ".unreadable"), "{\"items\": {\"a\": ");
}

// A file edited by hand, or left by another program, may hold bytes that are not UTF-8: the
// store is read as it is, and no item of it is lost when another changes.
TEST_F(KeychainTest, AFileWithBytesThatAreNotTextIsReadAndKeptWhole) {
    // The literal is split because c is a hex digit: written in one piece, the escape would run on
    // into "cher".
    const std::string odd = std::string("Tageb\xfc") + "cher";
    ASSERT_TRUE(foundation::writeFileAtomically(
        Keychain::file(), "{\"version\": 1, \"items\": {\"" + odd + "\": {\"value\": \"" + odd + "\"}, \"a\": {\"value\": \"x\"}}}"));
    EXPECT_EQ(chain.value("a"), "x");
    EXPECT_EQ(chain.value(odd), odd);
    EXPECT_FALSE(fs::exists(Keychain::file().string() + ".unreadable"));
    // Changing one item must carry the others over, including the one whose name and value both
    // hold the stray byte.
    EXPECT_EQ(chain.store({{"b", "y"}}), keychain::StatusSuccess);
    EXPECT_EQ(chain.value(odd), odd);
    EXPECT_EQ(chain.value("a"), "x");
    EXPECT_EQ(chain.value("b"), "y");
}

TEST_F(KeychainTest, AFailedWriteChangesNothing) {
    ASSERT_EQ(chain.store({{"a", "old-a"}, {"b", "old-b"}}), keychain::StatusSuccess);
    // Has to be called again before each write that should fail, as it covers a single one.
    chain.failNextWrite();
    // A batch fails as a whole: neither item may show its new value.
    EXPECT_EQ(chain.store({{"a", "new-a"}, {"b", "new-b"}}), keychain::StatusFailure);
    EXPECT_EQ(chain.value("a"), "old-a");
    EXPECT_EQ(chain.value("b"), "old-b");
    chain.failNextWrite();
    EXPECT_EQ(chain.remove("a"), keychain::StatusFailure);
    EXPECT_EQ(chain.value("a"), "old-a");
    chain.failNextWrite();
    // Had the failed add left the item behind, the repeat below would answer that it is a
    // duplicate.
    EXPECT_EQ(chain.add("c", "c"), keychain::StatusFailure);
    EXPECT_EQ(chain.value("c"), std::nullopt);
    // Only the next write.
    EXPECT_EQ(chain.add("c", "c"), keychain::StatusSuccess);
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            // Each thread adds names of its own, such as "3-7", so no add can meet a duplicate.
            // All 80 must be there at the end; a writer that saved over another's newer file would
            // lose some.
            for (int i = 0; i < 10; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(chain.add(name, name), keychain::StatusSuccess);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 10; ++i) {
            const std::string name = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(chain.value(name), name);
        }
}

// What a write cut short by a kill leaves beside the store: its temporary files. The next start
// clears them, and nothing that is not of that shape and of this store.
TEST_F(KeychainTest, WhatAnInterruptedWriteLeftIsClearedAndNothingElse) {
    // One way of starting to use the store; its text names the case in failures and also its
    // folder.
    struct Start {
        const char* how;
        std::function<void()> start;
    };
    const Start starts[] = {
        {"the keyring's start", [this] { chain.useSecretService(); }},
        {"the first use of the file", [this] { chain.value("a"); }},
    };
    const std::string hex(32, 'c');
    // The shapes to clear: a store file's name followed by ".tmp-" and digits, or by ".new-" and
    // 32 hex digits, the latter with or without a ".tmp-" ending of its own.
    const std::vector<std::string> left = {
        "keychain-identity.json.new-" + hex, "keychain-identity.json.new-" + hex + ".tmp-12345678901234567890",
        "keychain-identity.json.tmp-42", "keychain.json.tmp-9876543210",
    };
    // Near misses that must stay: the store's real files, another file's temporary, no digits
    // after the dash, a letter after the digits, 33 or 3 characters in place of 32, and a further
    // ending.
    const std::vector<std::string> kept = {
        "keychain.json", "keychain-identity.json", "defaults.json.tmp-42", "keychain.json.tmp-", "keychain.json.tmp-12x",
        "keychain-identity.json.new-" + hex + "x", "keychain-identity.json.new-abc", "keychain.json.unreadable", "keychain.json.tmp-7.bak",
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.how);
        // A folder for each case, so the second start has leftovers of its own to clear.
        const fs::path data = folder_.path() / start.how;
        fs::create_directories(data);
        for (const auto& name : left) ASSERT_TRUE(foundation::writeFileAtomically(data / name, "{}"));
        for (const auto& name : kept) ASSERT_TRUE(foundation::writeFileAtomically(data / name, "{\"items\": {}}"));
        // A folder of that shape is none of the store's.
        fs::create_directories(data / "keychain.json.tmp-5");
        // The folder must be switched before the start runs, since the store looks for leftovers
        // beside its current file.
        foundation::Folders::setDataFolder(data);
        start.start();
        for (const auto& name : left) EXPECT_FALSE(fs::exists(data / name)) << name;
        for (const auto& name : kept) EXPECT_TRUE(fs::exists(data / name)) << name;
        EXPECT_TRUE(fs::is_directory(data / "keychain.json.tmp-5"));
    }
    foundation::Folders::setDataFolder(folder_.path());
}

// Names and values the file cannot keep exactly are refused with an answer, and the store is
// left as it was.
TEST_F(KeychainTest, ANameOrValueThatIsNotTextIsRefused) {
    ASSERT_EQ(chain.store({{"a", "kept"}}), keychain::StatusSuccess);
    const std::string notText = std::string("Tageb\xfc") + "cher";
    EXPECT_EQ(chain.add(notText, "v"), keychain::StatusFailure);
    EXPECT_EQ(chain.add("b", notText), keychain::StatusFailure);
    // One bad value refuses the whole batch, so the valid change to "a" is not made either.
    EXPECT_EQ(chain.store({{"a", "new"}, {"b", notText}}), keychain::StatusFailure);
    EXPECT_EQ(chain.value("a"), "kept");
    EXPECT_EQ(chain.value("b"), std::nullopt);
    // Asking for or removing such a name is no failure: it is simply not found.
    EXPECT_EQ(chain.value(notText), std::nullopt);
    EXPECT_EQ(chain.remove(notText), keychain::StatusItemNotFound);
}

} // namespace
