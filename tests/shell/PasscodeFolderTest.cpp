// The passcode record lives in the data folder beside the lock's setting: it goes where the folder
// goes, and the keyring, whatever its state, neither opens nor shuts the lock.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace passcodefolder {

// Where the folder keeps its passcode record.
fs::path recordFileOf(const fs::path& folder) { return folder / "passcode.json"; }

// Every file of a folder with its bytes: what "nothing changed" compares.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Keys are paths relative to the folder, such as "passcode.json". A directory gets a key
        // ending in "/" with no bytes, so an empty one that appears or vanishes counts as a change
        // too.
        if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = foundation::readFile(it->path()).value_or("?");
        else if (it->is_directory()) out[fs::relative(it->path(), folder).string() + "/"] = "";
    }
    return out;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Two hex digits and the terminator snprintf writes. The "%02x" keeps a leading zero: 9 gives
    // "09", so {9, 255} becomes "09ff".
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// A record as older versions kept it in the keyring: the same salted hash.
std::string keyringRecordOf(const std::string& code) {
    // Fixed bytes in place of random ones, so the record comes out the same in every run. The 10
    // passed to derive() must equal the "iterations" in the record, or the code would no longer
    // match its hash.
    const std::vector<std::uint8_t> salt{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    auto hash = PasscodeStore::derive(code, salt, 10, PasscodeStore::kHashLength);
    return nlohmann::json{{"salt", hexOf(salt)}, {"iterations", 10}, {"hash", hexOf(hash.value())}}.dump();
}

// The folder's record gone, and the code kept only in its keychain, as older versions kept it.
void keepRecordOnlyInTheKeychain(const fs::path& folder, const std::string& code) {
    // The folder's own record has to go first, or a start would find it there and the keychain
    // copy would not be needed.
    fs::remove(recordFileOf(folder));
    std::ofstream(folder / "keychain.json", std::ios::trunc)
        << nlohmann::json{{"version", 1},
                          {"items",
                           {{PasscodeStore::kKeychainItem,
                             {{"account", PasscodeStore::kKeychainItem},
                              {"generic", PasscodeStore::kKeychainItem},
                              {"value", keyringRecordOf(code)}}}}}}
               .dump();
}

bool keychainHoldsAPasscode(const fs::path& folder) {
    auto text = foundation::readFile(folder / "keychain.json");
    return text && text->find(PasscodeStore::kKeychainItem) != std::string::npos;
}

// A keychain that fails to answer, as a keyring that is locked and whose question was cancelled:
// the file's place is taken by a folder. Answers the way to put the keychain back.
std::function<void()> silenceKeychainOf(const fs::path& folder) {
    const fs::path file = folder / "keychain.json", away = folder / "keychain.json.away";
    std::error_code ec;
    // The error is ignored because a folder may have no keychain file yet; then the folder made
    // next simply takes an empty place.
    fs::rename(file, away, ec);
    fs::create_directory(file);
    // Holds copies of both paths, so it can be called after this function has returned. The folder
    // has to be removed before the rename, since a file cannot be renamed onto a directory.
    return [file, away] {
        std::error_code ignored;
        fs::remove(file, ignored);
        fs::rename(away, file, ignored);
    };
}

// A text as one word of the shell, in single quotes.
std::string singleQuoted(const std::string& text) {
    // Between single quotes a shell takes everything as it stands except the single quote, so each
    // one closes the quotes, adds an escaped quote and opens them again: o'B becomes 'o'\''B'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

const std::string kCouldNotRead = "could not read the stored passcode";

// Moves the program between data folders within one test. setOwner() prepares a folder and quits,
// a test then changes its files, startAt() launches on it, and the expect helpers judge the screen
// and the saved counters. Files are changed while no program runs.
class PasscodeFolderTest : public ShellTest {
protected:
    PasscodeFolderTest() { PasscodeStore::setIterations(10); }
    ~PasscodeFolderTest() override {
        // Puts the data folder and the defaults back on the fixture's own folder before the base
        // class is torn down, as the last folder a test used may have been deleted by then.
        quit();
        enter(folder_.path());
        PasscodeStore::setIterations(PasscodeStore::kDefaultIterations);
    }

    // The program starts on `folder` as its data folder.
    void enter(const fs::path& folder) {
        // Quitting first saves the defaults still in memory to the old folder's file; after
        // setFile() they would belong to the wrong folder.
        quit();
        foundation::Folders::setDataFolder(folder);
        defaults().setFile(folder / "defaults.json");
    }
    void quit() {
        // Saved before anything is reset, because the next start and the comparisons of files read
        // what is on the disk.
        defaults().synchronize();
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
        delegate_.reset();
    }
    void startAt(const fs::path& folder) {
        enter(folder);
        launch();
    }
    // `code` set on the security screen, the lock on, and three failed attempts behind it.
    void setOwner(const fs::path& folder, const std::array<std::int64_t, 4>& code) {
        enter(folder);
        ASSERT_TRUE(PasscodeStore::store(code));
        defaults().setBool(PasscodeEnabledKey, true);
        defaults().setBool(hasShownAccountSignupKey, true);
        // Three marks of earlier failures. expectNothingCounted() compares with the same 3, 7 and
        // failedAt_, so the values in both places have to agree.
        defaults().setInteger(PasscodeAttempts, 3);
        defaults().setDate(LastPasscodeAttemptDate, failedAt_);
        defaults().setInteger(LastPasscodeAttemptDateInSeconds, 7);
        ASSERT_TRUE(defaults().synchronize());
        // Down again with everything written, so a road may rename, copy or delete the folder.
        quit();
    }
    void type(const std::string& digits) {
        for (char c : digits) ASSERT_TRUE(driver.tap(std::string(1, c))) << c << driver.dump();
        advance(PasscodeViewController::kCheckDelay);
        driver.settle();
    }
    bool locked() { return app().passcodeViewController() != nullptr; }
    bool homeShown() { return driver.visibleViewController() && driver.visibleViewController()->className() == "MainViewController"; }
    // Nothing counted against the owner since the three failures of setOwner.
    void expectNothingCounted() {
        EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 3);
        EXPECT_EQ(defaults().dateForKey(LastPasscodeAttemptDate), failedAt_);
        EXPECT_EQ(defaults().integerForKey(LastPasscodeAttemptDateInSeconds), 7);
        if (locked()) {
            EXPECT_FALSE(app().passcodeViewController()->passcodeAttemptTimerRunning());
        }
    }
    // The lock up with the owner's record: nothing counted, and `code` opens it.
    void expectOpensWith(const std::string& code) {
        ASSERT_TRUE(locked()) << driver.dump();
        EXPECT_EQ(driver.dump().find(kCouldNotRead), std::string::npos) << driver.dump();
        EXPECT_NE(driver.dump().find("3 Failed Passcode Attempts"), std::string::npos) << driver.dump();
        expectNothingCounted();
        type(code);
        EXPECT_FALSE(locked()) << driver.dump();
        EXPECT_TRUE(homeShown());
    }

    // Taken once for each test, an hour back, so that setOwner() writes and the expectations
    // compare the same instant.
    const foundation::Date failedAt_ = foundation::Clock::now().addingTimeInterval(-3600);
};

// The roads an owner's folder takes, each started on afterwards.
TEST_F(PasscodeFolderTest, TheRightCodeOpensTheFolderWhereverItGoesAndWhateverTheKeyring) {
    // What the first start after the road must show: the lock opening with 1234, no lock at all,
    // or a lock that says it cannot read its record and stays shut.
    enum class Then { Opens, NoLock, CouldNotRead };
    struct Taken {
        fs::path start;             // where the owner starts next
        std::vector<fs::path> others; // folders this start must leave as they are
    };
    struct Road {
        const char* name;
        std::function<Taken(const fs::path& owner, const fs::path& scratch)> take;
        Then then;
        // What more the road promises, once the owner's start is checked.
        std::function<void(const Taken&)> after;
    };
    const Road roads[] = {
        {"moved into another folder",
         [](const fs::path& owner, const fs::path& scratch) {
             fs::create_directories(scratch / "elsewhere");
             fs::rename(owner, scratch / "elsewhere" / "data");
             return Taken{scratch / "elsewhere" / "data", {}};
         },
         Then::Opens, nullptr},
        {"renamed",
         [](const fs::path& owner, const fs::path&) {
             fs::rename(owner, owner.string() + " renamed");
             return Taken{owner.string() + " renamed", {}};
         },
         Then::Opens, nullptr},
        {"its parent renamed",
         [](const fs::path& owner, const fs::path&) {
             // Turns owner/data into owner-2/data: the folder keeps its own name while its full
             // path changes.
             fs::rename(owner.parent_path(), owner.parent_path().string() + "-2");
             return Taken{fs::path(owner.parent_path().string() + "-2") / owner.filename(), {}};
         },
         Then::Opens, nullptr},
        {"copied, and the copy given a passcode of its own",
         [this](const fs::path& owner, const fs::path& scratch) {
             const fs::path copy = scratch / "copy";
             EXPECT_EQ(std::system(("cp -a " + singleQuoted(owner.string()) + " " + singleQuoted(copy.string())).c_str()), 0);
             // The copy's new code must stay in the copy: the original still has to open with
             // 1234.
             setOwner(copy, {5, 6, 7, 8});
             return Taken{owner, {copy}};
         },
         Then::Opens,
         [this](const Taken& taken) {
             // And the copy opens with its own, leaving the original as it is.
             const auto original = contentsOf(taken.start);
             startAt(taken.others[0]);
             expectOpensWith("5678");
             quit();
             EXPECT_EQ(contentsOf(taken.start), original);
         }},
        {"restored elsewhere from a copy, the original gone",
         [](const fs::path& owner, const fs::path& scratch) {
             fs::copy(owner, scratch / "restored", fs::copy_options::recursive);
             fs::remove_all(owner);
             return Taken{scratch / "restored", {}};
         },
         Then::Opens, nullptr},
        {"a new folder made at its old path",
         [](const fs::path& owner, const fs::path& scratch) {
             fs::rename(owner, scratch / "moved");
             // An empty folder where a locked one stood. Nothing tied to the old path may lock it,
             // and the moved folder must still open with 1234.
             fs::create_directories(owner);
             return Taken{owner, {scratch / "moved"}};
         },
         Then::NoLock,
         [this](const Taken& taken) {
             startAt(taken.others[0]);
             expectOpensWith("1234");
         }},
        {"the keyring open", [](const fs::path& owner, const fs::path&) { return Taken{owner, {}}; }, Then::Opens,
         nullptr},
        {"the keyring locked and its question cancelled",
         [](const fs::path& owner, const fs::path&) {
             silenceKeychainOf(owner);
             return Taken{owner, {}};
         },
         Then::Opens, nullptr},
        {"the keyring absent",
         [](const fs::path& owner, const fs::path&) {
             fs::remove(owner / "keychain.json");
             return Taken{owner, {}};
         },
         Then::Opens, nullptr},
        {"the keyring reset",
         [](const fs::path& owner, const fs::path&) {
             std::ofstream(owner / "keychain.json", std::ios::trunc) << R"({"version": 1, "items": {}})";
             return Taken{owner, {}};
         },
         Then::Opens, nullptr},
        {"the record damaged",
         [](const fs::path& owner, const fs::path&) {
             // JSON cut off in the middle of a key. A record that cannot be read must keep the
             // lock up, not open it.
             std::ofstream(recordFileOf(owner), std::ios::trunc) << R"({"salt": "0011", "iterat)";
             return Taken{owner, {}};
         },
         Then::CouldNotRead, nullptr},
        {"the record still only in the keyring, as older versions kept it",
         [](const fs::path& owner, const fs::path&) {
             keepRecordOnlyInTheKeychain(owner, "1234");
             return Taken{owner, {}};
         },
         Then::Opens,
         [](const Taken& taken) {
             // Moved into the folder, the owner's alone, and gone from the keyring.
             struct stat st {};
             ASSERT_EQ(::stat(recordFileOf(taken.start).c_str(), &st), 0);
             // The mask drops the file type bits: 0100600 & 0777 leaves 0600, read and write for
             // the owner and nothing for others.
             EXPECT_EQ(st.st_mode & 0777, 0600u);
             EXPECT_FALSE(keychainHoldsAPasscode(taken.start));
         }},
        {"the record still only in a keyring that does not answer",
         [](const fs::path& owner, const fs::path&) {
             keepRecordOnlyInTheKeychain(owner, "1234");
             // After the record is written, because silencing moves that file aside to
             // keychain.json.away, from where the later start gets it back.
             silenceKeychainOf(owner);
             return Taken{owner, {}};
         },
         Then::CouldNotRead,
         [this](const Taken& taken) {
             // A later start whose keyring answers moves it, and the code opens.
             quit();
             fs::remove(taken.start / "keychain.json");
             fs::rename(taken.start / "keychain.json.away", taken.start / "keychain.json");
             startAt(taken.start);
             expectOpensWith("1234");
             EXPECT_TRUE(fs::exists(recordFileOf(taken.start)));
             EXPECT_FALSE(keychainHoldsAPasscode(taken.start));
         }},
    };

    int n = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const fs::path scratch = folder_.path() / ("road-" + std::to_string(++n));
        // Two levels below scratch, so that a road can rename the parent without leaving scratch:
        // road-3/owner becomes road-3/owner-2. The bystander lies beside it with the code 9999 and
        // must not change by a byte.
        const fs::path owner = scratch / "owner" / "data", bystander = scratch / "bystander";
        setOwner(owner, {1, 2, 3, 4});
        setOwner(bystander, {9, 9, 9, 9});
        const auto bystanderBefore = contentsOf(bystander);

        const Taken taken = road.take(owner, scratch);
        // Taken after the road and before the start, so the comparison shows what the start did to
        // these folders, not the road.
        std::vector<std::map<std::string, std::string>> othersBefore;
        for (const fs::path& other : taken.others) othersBefore.push_back(contentsOf(other));
        startAt(taken.start);
        switch (road.then) {
        case Then::Opens: expectOpensWith("1234"); break;
        case Then::NoLock:
            EXPECT_FALSE(locked()) << driver.dump();
            EXPECT_TRUE(homeShown());
            EXPECT_NE(defaults().objectForKey(PasscodeEnabledKey), nlohmann::json(true));
            break;
        case Then::CouldNotRead:
            ASSERT_TRUE(locked());
            EXPECT_NE(driver.dump().find(kCouldNotRead), std::string::npos) << "said before anyone types: " << driver.dump();
            // The right code, yet with nothing to compare it to it can neither open the lock nor
            // count as a failed attempt.
            type("1234");
            EXPECT_TRUE(locked());
            expectNothingCounted();
            break;
        }
        quit();
        for (std::size_t i = 0; i < taken.others.size(); ++i)
            EXPECT_EQ(contentsOf(taken.others[i]), othersBefore[i]) << taken.others[i];
        // Comes after the comparison, as it may start on one of these other folders and change it.
        if (road.after) road.after(taken);
        // The follow-up may leave the program running; it is stopped before the bystander is
        // compared and the scratch folder deleted.
        quit();
        EXPECT_EQ(contentsOf(bystander), bystanderBefore) << "another person's folder";
        fs::remove_all(scratch);
    }
}

// Someone who never set a passcode is never locked, whatever the keyring did at a start.
TEST_F(PasscodeFolderTest, NoPasscodeEverSetNeverLocksWhateverTheKeyring) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> setting; // none: never written, Security never opened
        std::function<void(const fs::path&)> keyring;
    };
    const Case cases[] = {
        {"Security never opened, a keyring that does not answer", std::nullopt,
         [](const fs::path& folder) { silenceKeychainOf(folder); }},
        {"Security never opened, a damaged keyring file", std::nullopt,
         [](const fs::path& folder) { std::ofstream(folder / "keychain.json", std::ios::trunc) << "{\"items\": {\"Pass"; }},
        {"Security never opened, no keyring", std::nullopt, [](const fs::path& folder) { fs::remove(folder / "keychain.json"); }},
        {"the lock switched off, a keyring that does not answer", false,
         [](const fs::path& folder) { silenceKeychainOf(folder); }},
        {"a damaged setting, a keyring that does not answer", nlohmann::json("NO"),
         [](const fs::path& folder) { silenceKeychainOf(folder); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_.path() / ("never-" + std::to_string(++n));
        enter(folder);
        defaults().setBool(hasShownAccountSignupKey, true);
        if (c.setting) defaults().setObject(PasscodeEnabledKey, *c.setting);
        ASSERT_TRUE(defaults().synchronize());
        c.keyring(folder);
        // Started with the keyring silent, then twice more once it answers again.
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            startAt(folder);
            EXPECT_FALSE(locked()) << driver.dump();
            EXPECT_TRUE(homeShown());
            EXPECT_NE(defaults().objectForKey(PasscodeEnabledKey), nlohmann::json(true));
            quit();
            // Parsed without exceptions: a missing or broken file gives a discarded value, for
            // which contains() is false.
            const auto written = nlohmann::json::parse(foundation::readFile(folder / "defaults.json").value_or(""), nullptr, false);
            // contains() comes first because a const json may not be indexed by a key it lacks.
            EXPECT_TRUE(!written.contains(PasscodeEnabledKey) || written[PasscodeEnabledKey] != true) << written;
            EXPECT_FALSE(fs::exists(recordFileOf(folder)));
            std::error_code ec;
            // The first start ran with the folder in the keychain's place. Removing it leaves no
            // keychain file, so the second and third start meet a keyring that answers and is
            // empty.
            if (fs::is_directory(folder / "keychain.json", ec)) fs::remove(folder / "keychain.json");
        }
    }
}

// The words of a command line as the shell takes it apart, pasted as it is shown.
std::vector<std::string> wordsOf(const std::string& commandLine, const fs::path& scratch) {
    const fs::path script = scratch / "words.sh";
    // Sets the words as positional parameters without running them and prints each with a NUL
    // after it. No argument can hold a NUL, so words with spaces or line breaks come apart
    // correctly: "menolia --delete-passcode" gives two words. The temporary stream closes at the
    // end of the statement, so the script is complete before bash reads it.
    std::ofstream(script, std::ios::trunc) << "set -- " << commandLine << "\nprintf '%s\\0' \"$@\"\n";
    std::vector<std::string> words;
    FILE* pipe = popen(("bash " + singleQuoted(script.string())).c_str(), "r");
    if (!pipe) return words;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        words.push_back(out.substr(at, end - at));
    return words;
}

// Text a screen can show: UTF-8, with no control characters to hide a part of it.
bool showable(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // The first byte tells how many bytes the character takes: 0xc3 gives 2, while 0xfc fits
        // no pattern and gives 0, which is refused as not UTF-8.
        const std::size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The bytes after the first must begin with the bits 10: 0xbc & 0xc0 is 0x80 and passes.
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The way back the lock names is a command that, pasted into a shell, starts on this folder.
TEST_F(PasscodeFolderTest, TheWayBackNamesTheFolderItOpensQuotedForTheShell) {
    const fs::path scratch = folder_.path() / "named";
    fs::create_directories(scratch);
    const fs::path standard = foundation::Folders::defaultDataFolder();
    struct Case {
        const char* name;
        fs::path folder;
        bool isDefault;
    };
    // The literals with \xbc and \xfc are split before "cher" because c is a hex digit and would
    // be read as part of the escape.
    const Case cases[] = {
        {"the default folder", standard, true},
        {"the default folder spelled with a dot", standard / ".", true},
        {"a folder of plain letters", scratch / "plain", false},
        {"spaces", scratch / "my records", false},
        {"quotes", scratch / "o'Brien's \"notes\"", false},
        {"letters beyond ASCII", scratch / "Tageb\xc3\xbc" "cher", false},
        {"a name that is not UTF-8", scratch / "Tageb\xfc" "cher", false},
        {"a line break, a tab and an escape", scratch / "a\nb\tc\x1b[2J", false},
        {"what a shell would expand", scratch / "$HOME `id` $(id) \\ * ? ~ !x ;&|<>", false},
        {"a dash first", scratch / "-x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.folder);
        const std::string command = deletePasscodeCommand();
        // Checked for all cases: even a folder whose name holds a line break, an escape or a stray
        // byte has to be named in plain visible text.
        EXPECT_TRUE(showable(command)) << command;
        // The default folder needs no --data, and the dot at the end must not hide that it is the
        // default.
        if (c.isDefault) {
            EXPECT_EQ(command, "menolia --delete-passcode");
            continue;
        }
        const std::vector<std::string> expected{"menolia", "--data", fs::absolute(c.folder).lexically_normal().string(),
                                                "--delete-passcode"};
        // Compared after bash has taken the quoting off, so the exact bytes of the path count, not
        // the style of quoting.
        EXPECT_EQ(wordsOf(command, scratch), expected) << command;
    }
}

} // namespace passcodefolder
} // namespace shelltest
