# Proves that cmake/FloorLinks.cmake fails the build on a call from a floor into one above: a small
# project of two floors, where the program that links both builds either way, and the lower floor
# linked alone fails exactly when it calls the upper one.
#
#   cmake -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P cmake/FloorLinksTest.cmake

cmake_minimum_required(VERSION 3.24)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()
get_filename_component(links "${CMAKE_CURRENT_LIST_DIR}/FloorLinks.cmake" ABSOLUTE)
if(NOT GENERATOR)
  set(GENERATOR "Unix Makefiles")
endif()

set(project "cmake_minimum_required(VERSION 3.24)
project(floors CXX)
include(\"${links}\")
add_library(low STATIC low.cpp)
add_library(high STATIC high.cpp)
target_link_libraries(high PUBLIC low)
menolia_link_alone(low)
menolia_link_alone(high)
add_executable(program main.cpp)
target_link_libraries(program PRIVATE high)
")
set(main "int high();\nint main() { return high(); }\n")
set(high "int low();\nint high() { return low() + 1; }\n")

# name | the lower floor's source | expected outcome of linking it alone
set(cases
    "the lower floor calls only itself|int low() { return 1@ }|pass"
    "the lower floor calls the upper one through a hand-written declaration|int high()@ int low() { return high() - 1@ }|fail")

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 low)
  list(GET fields 2 expected)
  string(REPLACE "@" ";" low "${low}")
  math(EXPR index "${index} + 1")
  set(tree "${WORK_DIR}/case${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/CMakeLists.txt" "${project}")
  file(WRITE "${tree}/main.cpp" "${main}")
  file(WRITE "${tree}/high.cpp" "${high}")
  file(WRITE "${tree}/low.cpp" "${low}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${tree}/build" -G "${GENERATOR}"
                  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    message("FAILED: ${name}: the project does not configure:\n${out}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  # The program of both floors links whatever the lower one calls: it proves nothing alone.
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}/build" --target program
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT built EQUAL 0)
    message("FAILED: ${name}: the program of both floors does not link:\n${out}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}/build" --target low_alone high_alone
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(built EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL expected OR (expected STREQUAL "fail" AND NOT out MATCHES "undefined reference to `high\\(\\)'"))
    message("FAILED: ${name}: expected ${expected}, got ${outcome}:\n${out}")
    math(EXPR failures "${failures} + 1")
  else()
    message("ok: ${name}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the floors' links went wrong")
endif()
