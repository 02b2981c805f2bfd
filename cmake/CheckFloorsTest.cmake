# Proves that cmake/CheckFloors.cmake catches each way around the floors: it builds a small
# tree for each case (a clean tree plus the case's files), runs the check on it and compares
# the outcome and the file:line it names.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckFloorsTest.cmake

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/CheckCases.cmake")

get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/CheckFloors.cmake" ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()

# The clean tree: each floor including itself and the floors below it, the subsystems in their
# order, the shell including them, and the tests, the benchmarks and main() including the shell;
# inside platform/, its steps likewise; declarations of classes of the file's own floor or one below. Each entry is a file and its
# lines, split by commas: a path is written as an include, anything with a space as it stands
# (with @ for the semicolon, which would split the entry, and ~ for a comma).
set(clean_tree
    "platform/foundation/RunLoop.h=<vector>,class RunLoop {}@"
    "platform/keychain/Keychain.h=platform/foundation/RunLoop.h,class Keychain {}@"
    "platform/graphics/Image.h=platform/foundation/RunLoop.h,class Image {}@"
    "platform/web/Page.h=platform/graphics/Image.h,class Image@,class Page {}@"
    "platform/ui/View.h=<vector>,class View {}@"
    "platform/ui/View.cpp=platform/ui/View.h,platform/web/Page.h,platform/keychain/Keychain.h,class Page@"
    "platform/mail/Compose.h=platform/ui/View.h,platform/web/Page.h,class Compose {}@"
    "model/Period.h=platform/ui/View.h,class Period {}@"
    "views/Skin.h=model/Period.h,class Period@"
    "views/Picker.cpp=views/Skin.h,platform/ui/View.h"
    "online/Account.h=views/Skin.h,class Account {}@"
    "partner/Companion.h=online/Account.h,class Companion {}@"
    "charts/Chart.h=partner/Companion.h,class Account@,class Chart {}@"
    "calendar/Calendar.h=views/Skin.h,model/Period.h,class Chart@,class Calendar {}@"
    "charts/Chart.cpp=Chart.h,views/Skin.h"
    "calendar/Calendar.cpp=charts/Chart.h,Calendar.h"
    "shell/AppDelegate.h=calendar/Calendar.h,views/Skin.h,class AppDelegate {}@"
    "app/main.cpp=shell/AppDelegate.h"
    "tests/shell/AppDelegateTest.cpp=shell/AppDelegate.h,class AppDelegate@"
    "bench/bench_launch.cpp=shell/AppDelegate.h")

# name | expected outcome | text the output must hold | files put in the clean tree's place
set(cases
    "clean tree|pass|Floors kept|"
    "shell included from below|fail|calendar/Calendar.cpp:1: calendar/ may not include shell/|calendar/Calendar.cpp=shell/AppDelegate.h"
    "shell included from the shared views|fail|views/Picker.cpp:2: views/ may not include shell/|views/Picker.cpp=views/Skin.h,shell/AppDelegate.h"
    "views including a screen folder|fail|views/Skin.h:2: views/ may not include calendar/|views/Skin.h=model/Period.h,calendar/Calendar.h"
    "model including the views|fail|model/Period.h:1: model/ may not include views/|model/Period.h=views/Skin.h"
    "platform including the model|fail|platform/ui/View.h:1: platform/ may not include model/|platform/ui/View.h=model/Period.h"
    "platform's drawing including its views|fail|platform/graphics/Image.h:2: platform/graphics/ may not include platform/ui/|platform/graphics/Image.h=platform/foundation/RunLoop.h,platform/ui/View.h,class Image {}@"
    "platform's pages including its views|fail|platform/web/Page.h:2: platform/web/ may not include platform/ui/|platform/web/Page.h=platform/graphics/Image.h,platform/ui/View.h,class Page {}@"
    "platform's views including the mail screen above them|fail|platform/ui/View.cpp:2: platform/ui/ may not include platform/mail/|platform/ui/View.cpp=platform/ui/View.h,platform/mail/Compose.h"
    "two folders of one step of platform including each other|fail|platform/graphics/Image.h:1: platform/graphics/ may not include platform/keychain/ of its own step|platform/graphics/Image.h=platform/keychain/Keychain.h,class Image {}@"
    "platform's drawing declaring a class of its views|fail|platform/graphics/Image.h:2: platform/graphics/ may not declare View, a class of platform/ui/|platform/graphics/Image.h=platform/foundation/RunLoop.h,namespace ui { class View@ },class Image {}@"
    "a folder of platform in no step|fail|platform/gadgets/Gadget.h:1: platform/gadgets/ has no place in the steps of platform/|platform/gadgets/Gadget.h=platform/foundation/RunLoop.h"
    "a subsystem including one above it|fail|online/Account.h:2: online/ may not include partner/|online/Account.h=views/Skin.h,partner/Companion.h,class Account {}@"
    "the screens of charts including the calendar|fail|charts/Chart.cpp:2: charts/ may not include calendar/|charts/Chart.cpp=Chart.h,calendar/Calendar.h"
    "the views declaring a class of the shell|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,class AppDelegate@"
    "a subsystem declaring a class of one above it|fail|online/Account.h:2: online/ may not declare Companion, a class of partner/|online/Account.h=views/Skin.h,struct Companion@,class Account {}@"
    "a class of the shell declared inside a namespace|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,namespace app { class AppDelegate@ }"
    "a class of the shell named in a parameter|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,void show(class AppDelegate* app)@"
    "a class of the shell made a friend|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,class Skin { friend class AppDelegate@ }@"
    "a class of one subsystem above named in a parameter|fail|online/Account.h:2: online/ may not declare Companion, a class of partner/|online/Account.h=views/Skin.h,void f(const struct Companion& c)@,class Account {}@"
    "a declaration over two lines|fail|views/Skin.h:3: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,void show(class ,AppDelegate* app)@"
    "a class above named in a comment or a text and a template's parameter or an enum of that name|pass|Floors kept|views/Skin.h=model/Period.h,// the class AppDelegate draws it,/* class AppDelegate@ */,const char* k = \"class AppDelegate\"@,template <class AppDelegate~ class T = Period> void g()@,enum class Chart { a }@"
    "a class of the shell named as a template's argument in the model|fail|model/Period.h:2: model/ may not declare AppDelegate, a class of shell/|model/Period.h=platform/ui/View.h,inline std::shared_ptr<class AppDelegate> held@,class Period {}@"
    "a class of the shell named as a later template argument in the views|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,struct H { std::map<int~ std::weak_ptr<class AppDelegate>> held@ }@"
    "a class above named as a template's argument after a template's parameters|fail|views/Skin.h:2: views/ may not declare AppDelegate, a class of shell/|views/Skin.h=model/Period.h,template <class T> std::vector<class AppDelegate> g()@"
    "template parameters over lines and after a default that is a template|pass|Floors kept|views/Skin.h=model/Period.h,template <,class AppDelegate = std::vector<int>~ class Chart> void h()@"
    "the README's layout in the floors' order|pass|Floors kept|README.md=# Tree,## Layout,- `platform/` `model/` `views/` `online/` `reminders/` `community/` `partner/` `fertility/` `health/` `charts/` `calendar/` `shell/` `app/` and `tests/`: the floors,## Other,- `shell/` `model/` come after it"
    "the README's layout without the views and with the shell among the subsystems|fail|README.md: its layout lists the floors as \"platform model shell online |README.md=## Layout,- `platform/` `model/` `shell/` `online/` `reminders/` `community/` `partner/` `fertility/` `health/` `charts/` `calendar/` `app/`: the floors"
    "an include by macro|fail|views/Picker.cpp:2: views/ includes no file by name|views/Picker.cpp=views/Skin.h,#include SHELL_HEADER"
    "an include by macro in a test|fail|tests/shell/AppDelegateTest.cpp:1: tests/ includes no file by name|tests/shell/AppDelegateTest.cpp=#include TESTED_HEADER"
    "climbing with .. inside a floor's own path|fail|model/Period.h:1: .* climbs with \\.\\.|model/Period.h=model/../shell/AppDelegate.h"
    "climbing with .. from beside the file|fail|views/Skin.h:1: .* climbs with \\.\\.|views/Skin.h=../calendar/Calendar.h"
    "climbing with .. in a test|fail|tests/shell/AppDelegateTest.cpp:1: .* climbs with \\.\\.|tests/shell/AppDelegateTest.cpp=../../shell/AppDelegate.h")

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  math(EXPR index "${index} + 1")
  read_case("${case}" ${index})
  foreach(entry IN LISTS clean_tree case_files)
    if(NOT entry)
      continue()
    endif()
    split_entry("${entry}" path includes)
    string(REPLACE "," ";" includes "${includes}")
    set(text_of_file "")
    foreach(include IN LISTS includes)
      if(include MATCHES " ")
        string(REPLACE "@" ";" include "${include}")
        string(REPLACE "~" "," include "${include}")
        string(APPEND text_of_file "${include}\n")
      elseif(include MATCHES "^<")
        string(APPEND text_of_file "#include ${include}\n")
      else()
        string(APPEND text_of_file "#include \"${include}\"\n")
      endif()
    endforeach()
    # A case's file takes the place of the clean tree's file of that name.
    file(WRITE "${case_tree}/${path}" "${text_of_file}")
  endforeach()

  run_check_case("${case_name}" "${case_expected}" "${case_text}" "${checker}" "${case_tree}" failures)
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the floor check went wrong")
endif()
