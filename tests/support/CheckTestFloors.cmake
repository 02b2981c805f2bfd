# Checks that the platform's and the model's tests build without the application:
#   tests/platform/ and the base of the test support reach only platform/,
#   tests/model/ only model/ and platform/,
# where a test header they include counts with what it includes in turn, and a support file with
# a source of its own must be one of the base (linked into those two programs; the rest is not).
# Prints each offending include with its file and fails when there is one.
#
#   cmake -DSOURCE_DIR=<tree> -DBASE=TestEnvironment,LocalHttpServer,... -P tests/support/CheckTestFloors.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
string(REPLACE "," ";" base "${BASE}")

# The include as a path from the top of the tree, or "" for a system or outside header.
function(included_path file include out)
  get_filename_component(dir "${file}" DIRECTORY)
  if(EXISTS "${dir}/${include}")
    get_filename_component(target "${dir}/${include}" ABSOLUTE)
    file(RELATIVE_PATH target "${SOURCE_DIR}" "${target}")
  elseif(EXISTS "${SOURCE_DIR}/${include}")
    set(target "${include}")
  else()
    set(target "")
  endif()
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

set(offences 0)
# Each floor: the folders its tests may reach, and the files it starts from.
set(reach_platform platform)
set(reach_model model platform)
foreach(floor platform model)
  file(GLOB_RECURSE pending RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/tests/${floor}/*.h"
       "${SOURCE_DIR}/tests/${floor}/*.cpp")
  if(floor STREQUAL "platform")
    foreach(name ${base})
      list(APPEND pending tests/support/${name}.h tests/support/${name}.cpp)
    endforeach()
  endif()
  set(seen ${pending})
  while(pending)
    list(POP_FRONT pending file)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
      included_path("${SOURCE_DIR}/${file}" "${include}" target)
      string(REGEX MATCH "^[^/]+" top "${target}")
      if(NOT target OR top IN_LIST reach_${floor})
        continue()
      endif()
      set(why "")
      set(support "")
      if(target MATCHES "^tests/support/([^/]+)\\.h$")
        set(support "${CMAKE_MATCH_1}")
      endif()
      if(NOT top STREQUAL "tests")
        set(why "${top}/")
      elseif(support AND EXISTS "${SOURCE_DIR}/tests/support/${support}.cpp" AND NOT support IN_LIST base)
        set(why "support that is not in the base")
      elseif(NOT target IN_LIST seen)
        list(APPEND seen "${target}")
        list(APPEND pending "${target}")
      endif()
      if(why)
        message("${file}: the ${floor} tests may not include ${why}: ${include}")
        math(EXPR offences "${offences} + 1")
      endif()
    endforeach()
  endwhile()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) would need the application in the platform's or the model's tests")
endif()
message("Test floors kept: the platform's and the model's tests need nothing of the application.")
