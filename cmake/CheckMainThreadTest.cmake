# Proves that cmake/CheckMainThread.cmake finds a promise of the main thread in each of its
# spellings and refuses it where the code does not keep it: it builds a small tree for each case
# (a clean tree plus the case's files), runs the check on it and compares the outcome and the
# file:line it names.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckMainThreadTest.cmake

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/CheckCases.cmake")

get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/CheckMainThread.cmake" ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()

# The clean tree: each way a promise is kept. Each entry is a file and its text, with @ for the
# semicolon (which would split the list).
set(clean_tree
    # Declared REQUIRES.
    "platform/ui/Keys.h=// Answers whether a view took the key. Main thread only.\nbool sendKey(int key) REQUIRES(foundation::mainThread)@\n"
    # Checked first in the source, after a comment; a member of a nested class, qualified.
    "platform/foundation/Clocks.h=class Clocks {\npublic:\n    // Main thread: looks at the clocks now.\n    static bool look()@\n    struct Part {\n        // Stores a part. Main thread.\n        bool step()@\n    }@\n}@\n"
    "platform/foundation/Clocks.cpp=bool Clocks::look() {\n    // Before anything is read.\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return true@\n}\nbool Clocks::Part::step() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return open()@\n}\n"
    # Checked first in the header itself.
    "model/Records.h=// Main-thread only.\ninline void keepRecords() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n}\n"
    # A class whose calls come in through its shared instance, and an interface handed out by one.
    "reminders/Service.h=// The reminders. Main thread only.\nclass Service {\npublic:\n    static Service& shared()@\n    void schedule()@\n}@\n// A clipboard of the host's (main thread only).\nclass Clipboard {\npublic:\n    virtual void setText() = 0@\n}@\n"
    "reminders/Service.cpp=Service& Service::shared() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    static Service s@\n    return s@\n}\nvoid Service::schedule() {}\nstd::shared_ptr<Clipboard>& clipboard() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    static std::shared_ptr<Clipboard> c@\n    return c@\n}\n"
    # A section for the main thread, each of its functions checked.
    "health/Watch.h=class Watch {\npublic:\n    // ---- Replies (main thread) ----\n    int countdown()@\n    int weight()@\n\n    // ---- The session's delegate (its worker thread) ----\n    void received()@\n}@\n"
    "health/Watch.cpp=int Watch::countdown() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return 1@\n}\nint Watch::weight() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return 2@\n}\nvoid Watch::received() {}\n"
    # The file's promise, apart from any declaration, kept by its source.
    "model/Shared.h=// The shared functions of the screens.\n// Main thread only.\n\n#include <string>\n\nvoid showAlert()@\n"
    "model/Shared.cpp=void showAlert() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n}\n"
    # Words about the main thread over no declaration, or that say the function runs elsewhere too.
    "online/Words.h=// The main thread goes first.\nextern int turns@\n// From any thread: the live values are read on the main thread.\nvoid encode()@\n"
    "online/Words.cpp=void run() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    // The store is the main thread's: read it there.\n    auto weak = self()@\n    // Back on the main thread.\n    dispatchMain([weak] {})@\n}\n"
    # A default argument in braces, and a call that hands a lambda, are no definitions.
    "shell/Start.h=class Start {\n    // Readies the store on the main thread.\n    void finish(bool ready, std::function<void()> after = {})@\n}@\n"
    "shell/Start.cpp=void Start::finish(bool ready, std::function<void()> after) {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n}\nvoid Start::begin() {\n    finish(false, [] {\n    })@\n}\n")

# name | expected outcome | text the output must hold | files put in the clean tree's place
set(cases
    "clean tree|pass|Every promise|"
    "\"Main thread:\" over a function that does not check|fail|platform/foundation/Clocks.h:3: promises the main thread, but Clocks::look |platform/foundation/Clocks.cpp=bool Clocks::look() {\n    return true@\n}\nbool Clocks::Part::step() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return open()@\n}\n"
    "\"Main thread.\" over a nested class's function that opens a transaction first|fail|platform/foundation/Clocks.h:6: promises the main thread, but Part::step |platform/foundation/Clocks.cpp=bool Clocks::look() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return true@\n}\nbool Clocks::Part::step() {\n    Transaction t(db())@\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return open()@\n}\n"
    "\"Main thread only\" over two lines|fail|platform/ui/Keys.h:1: promises the main thread, but sendKey |platform/ui/Keys.h=// Answers whether a view took the key. Main thread\n// only.\nbool sendKey(int key)@\n"
    "\"(main thread)\" in parentheses|fail|online/Mail.h:1: promises the main thread, but waiting |online/Mail.h=// Whether a message waits for the mail program (main thread).\nbool waiting()@\n"
    "\"main-thread only\" in lower case|fail|model/Records.h:1: promises the main thread, but keepRecords |model/Records.h=// main-thread only.\ninline void keepRecords() {\n    read()@\n}\n"
    "a checked function of the same name in another class|fail|online/Mail.h:2: promises the main thread, but Mail::waiting |online/Mail.h=class Mail {\n    // Main thread only.\n    bool waiting()@\n}@\n,online/Mail.cpp=bool Outbox::waiting() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return true@\n}\nbool Mail::waiting() { return true@ }\n"
    "a function of a section for the main thread that does not check|fail|health/Watch.h:5: weight is in a section for the main thread only \\(line 3\\)|health/Watch.cpp=int Watch::countdown() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return 1@\n}\nint Watch::weight() {\n    return 2@\n}\nvoid Watch::received() {}\n"
    "a class for the main thread none of whose functions checks|fail|reminders/Service.h:1: promises the main thread for Service|reminders/Service.cpp=Service& Service::shared() {\n    static Service s@\n    return s@\n}\nstd::shared_ptr<Clipboard>& clipboard() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    static std::shared_ptr<Clipboard> c@\n    return c@\n}\n"
    "an interface for the main thread handed out unchecked|fail|reminders/Service.h:7: promises the main thread for Clipboard|reminders/Service.cpp=Service& Service::shared() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    static Service s@\n    return s@\n}\nstd::shared_ptr<Clipboard>& clipboard() {\n    static std::shared_ptr<Clipboard> c@\n    return c@\n}\n"
    "other words over a function that does not check|fail|online/Words.h:3: promises the main thread, but restore |online/Words.h=// The main thread goes first.\nextern int turns@\n// Runs on the main thread, which owns the store@ one restore runs at a time.\nvoid restore()@\n"
    "a checked overload beside one that does not check|fail|platform/foundation/Clocks.h:3: promises the main thread, but Clocks::look |platform/foundation/Clocks.cpp=bool Clocks::look() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return true@\n}\nbool Clocks::look(int at) {\n    return at > 0@\n}\nbool Clocks::Part::step() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    return open()@\n}\n"
    "a promise in a source over its own function|fail|online/Words.cpp:6: promises the main thread, but keep |online/Words.cpp=void run() {\n    MENOLIA_ASSERT_MAIN_THREAD()@\n    auto weak = self()@\n}\n\n// Called on the main thread while the store is open.\nstatic void keep() {\n    read()@\n}\n"
    "the file's promise with a source that never checks|fail|model/Shared.h:2: promises the main thread, but no function of Shared.cpp checks first|model/Shared.cpp=void showAlert() {}\n")

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  math(EXPR index "${index} + 1")
  read_case("${case}" ${index})
  # A case's files are split by ",\n"-free commas at the start of a path.
  string(REGEX REPLACE ",([a-z]+/[A-Za-z/]+\\.(h|cpp)=)" ";\\1" extra "${case_files}")

  set(written)
  foreach(entry IN LISTS extra clean_tree)
    if(NOT entry)
      continue()
    endif()
    split_entry("${entry}" path body)
    # A case's file takes the place of the clean tree's file of that name.
    if(path IN_LIST written)
      continue()
    endif()
    list(APPEND written "${path}")
    string(REPLACE "@" ";" body "${body}")
    file(WRITE "${case_tree}/${path}" "${body}")
  endforeach()

  run_check_case("${case_name}" "${case_expected}" "${case_text}" "${checker}" "${case_tree}" failures)
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the main-thread check went wrong")
endif()
