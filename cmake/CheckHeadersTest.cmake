# Proves that scripts/check-headers compiles again what a change reaches: a header that passed
# is refused once a header it includes changes under it, and a refusal is never remembered.
#
#   cmake -DWORK_DIR=<scratch folder> -DCHECK=<scripts/check-headers> -P cmake/CheckHeadersTest.cmake

cmake_minimum_required(VERSION 3.20)
if(NOT WORK_DIR OR NOT CHECK)
  message(FATAL_ERROR "WORK_DIR and CHECK are needed")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(tree "${WORK_DIR}/tree")
set(build "${WORK_DIR}/build")
file(MAKE_DIRECTORY "${build}")
file(WRITE "${build}/compile_commands.json"
     "[{\"directory\": \"${build}\", \"command\": \"c++ -I${tree} -c x.cpp\", \"file\": \"x.cpp\"}]\n")
set(shelf "#pragma once\n#include \"Books.h\"\nstruct Shelf {\n    std::vector<Book> books;\n};\n")
set(books "#pragma once\n#include <vector>\nstruct Book {\n    int pages = 0;\n};\n")
set(books_without_vector "#pragma once\nstruct Book {\n    int pages = 0;\n};\n")

# Each step: the text a Books.h gets, where (Shelf.h is in shelf/: a Books.h there is read in place
# of the one at the top, found through the include folder), then whether the check passes.
set(steps
    "books|Books.h|pass"                  # compiled
    "books|Books.h|pass"                  # remembered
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
