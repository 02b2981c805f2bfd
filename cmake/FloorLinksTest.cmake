# Proves that cmake/FloorLinks.cmake fails the build on a call from a floor into one above: a small
# project of two floors, where the program that links both builds either way, and the lower floor
# linked alone fails exactly when it calls the upper one. Then the same for the steps of
# platform/, built by cmake/PlatformSteps.cmake as the application's build does.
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

# Configures the case's tree, builds its program (which links whatever a lower part calls: it
# proves nothing alone) and then the parts linked alone, counting in `failures` a case whose
# outcome is not `expected`: pass, fail naming `missing` undefined, or refused at configure (a
# file of platform/ in no step).
function(judge_links name tree expected missing)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${tree}/build" -G "${GENERATOR}"
                  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    if(expected STREQUAL "refused" AND out MATCHES "in no step" AND out MATCHES "loose/Loose.cpp")
      message("ok: ${name}")
      return()
    endif()
    message("FAILED: ${name}: the project does not configure:\n${out}")
  elseif(expected STREQUAL "refused")
    message("FAILED: ${name}: the project configures")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}/build" --target program
                    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT built EQUAL 0)
      message("FAILED: ${name}: the program of every part does not link:\n${out}")
    else()
      execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}/build" --target ${ARGN}
                      RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
      set(outcome pass)
      if(NOT built EQUAL 0)
        set(outcome fail)
      endif()
      if(outcome STREQUAL expected AND (expected STREQUAL "pass" OR out MATCHES "undefined reference to `${missing}'"))
        message("ok: ${name}")
        return()
      endif()
      message("FAILED: ${name}: expected ${expected}, got ${outcome}:\n${out}")
    endif()
  endif()
  math(EXPR n "${failures} + 1")
  set(failures ${n} PARENT_SCOPE)
endfunction()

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
  judge_links("${name}" "${tree}" "${expected}" "high\\(\\)" low_alone high_alone)
endforeach()

# The steps of platform/: two steps, foundation/ below ui/, each a library linked alone.
get_filename_component(steps "${CMAKE_CURRENT_LIST_DIR}/PlatformSteps.cmake" ABSOLUTE)
set(project "cmake_minimum_required(VERSION 3.24)
project(steps CXX)
include(\"${links}\")
include(\"${steps}\")
set(platform_steps foundation ui)
menolia_platform_libraries(\${CMAKE_SOURCE_DIR})
add_executable(program main.cpp)
target_link_libraries(program PRIVATE menolia_platform)
")
set(main "namespace ui { bool screenHidden()@ }\nint main() { return ui::screenHidden() ? 1 : 0@ }\n")
set(ui "namespace foundation { int low()@ }\nnamespace ui { bool screenHidden() { return foundation::low() == 0@ } }\n")

# name | the file of foundation/ | a file elsewhere in platform/ (path:source), or none | expected
set(cases
    "foundation/ calls only itself|namespace foundation { int low() { return 1@ } }|none|pass"
    "foundation/ calls ui/ through a hand-written declaration|namespace ui { bool screenHidden()@ } namespace foundation { int low() { return ui::screenHidden() ? 0 : 1@ } }|none|fail"
    "a file of platform/ in no step|namespace foundation { int low() { return 1@ } }|loose/Loose.cpp:int loose() { return 2@ }|refused")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 low)
  list(GET fields 2 extra)
  list(GET fields 3 expected)
  math(EXPR index "${index} + 1")
  set(tree "${WORK_DIR}/case${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/CMakeLists.txt" "${project}")
  foreach(part main ui low)
    string(REPLACE "@" ";" ${part} "${${part}}")
  endforeach()
  file(WRITE "${tree}/main.cpp" "${main}")
  file(WRITE "${tree}/platform/ui/Screen.cpp" "${ui}")
  file(WRITE "${tree}/platform/foundation/Low.cpp" "${low}\n")
  if(NOT extra STREQUAL "none")
    string(REGEX REPLACE ":.*" "" extra_path "${extra}")
    string(REGEX REPLACE "^[^:]*:" "" extra_source "${extra}")
    string(REPLACE "@" ";" extra_source "${extra_source}")
    file(WRITE "${tree}/platform/${extra_path}" "${extra_source}\n")
  endif()
  judge_links("${name}" "${tree}" "${expected}" "ui::screenHidden\\(\\)"
              menolia_platform_step0_alone menolia_platform_step1_alone)
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the floors' links went wrong")
endif()
