# Proves that scripts/check-headers compiles again what a change reaches: a header that passed
# is refused once a header it includes changes under it, and a refusal stays until it is fixed.
# With -DROADS=ON, the roads a header takes instead: on a small tree with a build of its own, each
# header counts as compiled alone by the build only when a compile of it proves so, clang still
# reads it, and the sources are analysed from the batch.
#
#   cmake -DWORK_DIR=<scratch folder> -DCHECK=<scripts/check-headers> [-DROADS=ON] -P cmake/CheckHeadersTest.cmake

cmake_minimum_required(VERSION 3.20)
if(NOT WORK_DIR OR NOT CHECK)
  message(FATAL_ERROR "WORK_DIR and CHECK are needed")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(tree "${WORK_DIR}/tree")
set(build "${WORK_DIR}/build")
file(MAKE_DIRECTORY "${build}")

if(ROADS)
  get_filename_component(repo "${CHECK}/../.." ABSOLUTE)
  # The texts, by name (a case cannot hold a semicolon).
  # Uses the vector without including it: it compiles only after a file that did.
  set(lacks_vector "#pragma once\n#include <string>\nstruct Shelf {\n    std::vector<std::string> books;\n};\n")
  set(whole_shelf "#pragma once\n#include <string>\n#include <vector>\nstruct Shelf {\n    std::vector<std::string> books;\n};\n")
  set(starts_with "// The shelf.\n/* Its books,\n   in order. */\n\n#include \"@header@\"\n")
  set(after_vector "#include <vector>\n#include \"@header@\"\n")
  set(iffed "#if 1\n#include \"@header@\"\n#endif\n")
  set(vector "#pragma once\n#include <vector>\n")
  set(box "#pragma once\nstruct Box {};\n")
  set(box_nearby "#include \"Box.h\"\n")
  # Only clang refuses it: the vector's element is completed after the inline constructor.
  set(completed_later "#pragma once\n#include <vector>\nstruct Piece;\nclass Holder {\npublic:\n    Holder() {}\n\nprivate:\n    std::vector<Piece> pieces_;\n};\nstruct Piece {\n    int n = 0;\n};\n")
  set(total_int "#pragma once\ninline int total = 1;\n")
  set(total_long "#pragma once\ninline long total = 2;\n")
  set(guarded "#pragma once\n#include \"platform/foundation/Mutex.h\"\nclass @class@ {\npublic:\n    int read() const;\n\nprivate:\n    mutable foundation::Mutex mutex_;\n    int count_ GUARDED_BY(mutex_) = 0;\n};\n")
  set(unguarded_read "#include \"@header@\"\nint @class@::read() const { return count_; }\n")
  set(guarded_read "#include \"@header@\"\nint @class@::read() const {\n    foundation::MutexLock lock(mutex_);\n    return count_;\n}\n")
  # Box means another thing in lib/Box.h.
  set(guarded_read_beside_box "#include \"@header@\"\nusing Box = long;\nint @class@::read() const {\n    foundation::MutexLock lock(mutex_);\n    return count_ + int(Box(0));\n}\n")
  # Each case: a file, its text, for a source whether the build compiled it (built; stale: its
  # object is older than the header; forced: its command reads a file before it; no), and
  # whether the check refuses the file. Every source is analysed, so one that reads a refused
  # header is refused with it.
  set(cases
      # A header the build compiled alone.
      "trusted/Shelf.h|whole_shelf||pass"
      "trusted/Shelf.cpp|starts_with|built|pass"
      # Each road where no compile proves it: compiled alone with clang.
      "after/Shelf.h|lacks_vector||refuse"
      "after/Shelf.cpp|after_vector|built|pass"
      "iffed/Shelf.h|lacks_vector||refuse"
      "iffed/Shelf.cpp|iffed|built|refuse"
      "unbuilt/Shelf.h|lacks_vector||refuse"
      "unbuilt/Shelf.cpp|starts_with|no|refuse"
      "stale/Shelf.h|lacks_vector||refuse"
      "stale/Shelf.cpp|starts_with|stale|refuse"
      "forced/Shelf.h|lacks_vector||refuse"
      "forced/Shelf.cpp|starts_with|forced|pass"
      "forced/Pre.h|vector||pass"
      # "Box.h" from lib/ reads lib/Box.h, not the one of the include folder inc/.
      "inc/Box.h|lacks_vector||refuse"
      "lib/Box.h|box||pass"
      "lib/Box.cpp|box_nearby|built|pass"
      # Read by clang in the batch: refused, though the build compiled it.
      "later/Holder.h|completed_later||refuse"
      "later/Holder.cpp|starts_with|built|refuse"
      # Two headers that clash only in the batch: each compiles alone (both are, as the error
      # names both).
      "clash/One.h|total_int||pass"
      "clash/One.cpp|starts_with|built|pass"
      "clash/Two.h|total_long||pass"
      "clash/Two.cpp|starts_with|built|pass"
      # Sources that hold a lock, from the batch: one reads its count without the lock (it names
      # no lock, its header does), one clashes with a header of the batch only.
      "kept/Ledger.h|guarded||pass"
      "kept/Ledger.cpp|guarded_read|built|pass"
      "lock/Count.h|guarded||pass"
      "lock/Count.cpp|unguarded_read|built|refuse"
      "mixed/Tally.h|guarded||pass"
      "mixed/Tally.cpp|guarded_read_beside_box|built|pass")
  set(entries "")
  set(objects "")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 path)
    list(GET case 1 text)
    list(GET case 2 compiled)
    set(text "${${text}}")
    string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
    get_filename_component(class "${path}" NAME_WE)
    string(REPLACE "@header@" "${header}" text "${text}")
    string(REPLACE "@class@" "${class}" text "${text}")
    file(WRITE "${tree}/${path}" "${text}")
    if(compiled AND NOT compiled STREQUAL "no")
      set(extra "")
      if(compiled STREQUAL "forced")
        set(extra " -include ${tree}/forced/Pre.h")
      endif()
      string(APPEND entries "{\"directory\": \"${build}\", \"command\": \"c++ -I${tree}/inc -I${tree} -I${repo}${extra} -o ${path}.o -c ${tree}/${path}\", \"file\": \"${tree}/${path}\"},\n")
      list(APPEND objects "${path}.o|${compiled}")
    endif()
  endforeach()
  string(REGEX REPLACE ",\n$" "" entries "${entries}")
  file(WRITE "${build}/compile_commands.json" "[${entries}]\n")
  # The tree as it was long ago; each object as the build left it.
  file(GLOB_RECURSE written "${tree}/*")
  execute_process(COMMAND touch -d 2001-01-01 ${written} COMMAND_ERROR_IS_FATAL ANY)
  foreach(object IN LISTS objects)
    string(REPLACE "|" ";" object "${object}")
    list(GET object 0 name)
    list(GET object 1 compiled)
    get_filename_component(folder "${build}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(TOUCH "${build}/${name}")
    if(compiled STREQUAL "stale")
      execute_process(COMMAND touch -d 2000-01-01 "${build}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  execute_process(COMMAND "${CHECK}" "${build}" "${tree}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 77)
    message("${out}")
    return()
  endif()
  set(wrong "")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 path)
    list(GET case 3 expected)
    string(REPLACE "." "\\." pattern "${path}")
    if(out MATCHES "REFUSED [^\n]*/${pattern}\n[^\n]*error:")
      set(refused refuse)
    else()
      set(refused pass)
    endif()
    if(NOT refused STREQUAL expected)
      string(APPEND wrong "  ${path}: expected ${expected}, got ${refused}\n")
    endif()
  endforeach()
  # What it says it did: each header counted once, on the road it took.
  foreach(line
          "8 header\\(s\\) compiled alone by the build"
          "10 header\\(s\\) compiled alone with"
          "13 source\\(s\\) analysed for locks with [^\n]*, 5 of them from the batch precompiled"
          "12 refused")
    if(NOT out MATCHES "check-headers: ${line}")
      string(APPEND wrong "  no line \"${line}\"\n")
    endif()
  endforeach()
  if(wrong)
    message(FATAL_ERROR "the check took a wrong road:\n${wrong}${out}")
  endif()
  return()
endif()
file(WRITE "${build}/compile_commands.json"
     "[{\"directory\": \"${build}\", \"command\": \"c++ -I${tree} -c x.cpp\", \"file\": \"x.cpp\"}]\n")
set(shelf "#pragma once\n#include \"Books.h\"\nstruct Shelf {\n    std::vector<Book> books;\n};\n")
set(books "#pragma once\n#include <vector>\nstruct Book {\n    int pages = 0;\n};\n")
set(books_without_vector "#pragma once\nstruct Book {\n    int pages = 0;\n};\n")

# Each step: the text a Books.h gets, where (Shelf.h is in shelf/: a Books.h there is read in place
# of the one at the top, found through the include folder), then whether the check passes.
set(steps
    "books|Books.h|pass"
    "books|Books.h|pass"
    "books_without_vector|Books.h|refuse" # Shelf.h leaned on the vector Books.h included
    "books_without_vector|Books.h|refuse" # still refused: a refusal is compiled again
    "books|Books.h|pass"
    "books_without_vector|shelf/Books.h|refuse" # the same include line now reads another file
    "books|shelf/Books.h|pass")
file(WRITE "${tree}/shelf/Shelf.h" "${shelf}")
set(number 0)
foreach(step IN LISTS steps)
  math(EXPR number "${number} + 1")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 text)
  list(GET step 1 where)
  list(GET step 2 expected)
  file(WRITE "${tree}/${where}" "${${text}}")
  execute_process(COMMAND "${CHECK}" "${build}" "${tree}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 77)
    message("${out}") # names the missing clang: the test is skipped
    return()
  endif()
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    message(FATAL_ERROR "step ${number} (${where} as ${text}): the check refused what compiles:\n${out}")
  elseif(expected STREQUAL "refuse" AND NOT out MATCHES "REFUSED [^\n]*/Shelf\\.h")
    message(FATAL_ERROR "step ${number} (${where} as ${text}): the check let Shelf.h through:\n${out}")
  endif()
endforeach()
