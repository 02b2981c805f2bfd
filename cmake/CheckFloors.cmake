# Checks that each floor of the source tree includes nothing above it:
#   platform/  only platform/ (and system headers),
#   model/     only model/ and platform/,
#   views/     only views/, model/ and platform/,
#   the screens and services (calendar/ ... community/) anything but shell/: the shell is on
#   top, and only app/ includes it; tests/ and bench/ may include it too, to test it.
# No include climbs with "..": a path such as "model/../shell/x.h" would hide where it goes.
# Prints each offending include as file:line and fails when there is one.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckFloors.cmake
#   cmake -DSOURCE_DIR=<tree> -DTABLE=ON -P cmake/CheckFloors.cmake   (also prints which folder
#                                                                       includes which, in files)
#
# An include counts as the tree's own when it names a file beside the including file or starts
# with a top folder of the tree; anything else is a system or outside header.

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# The folders each floor may include besides its own.
set(floor_platform platform)
set(floor_model model platform)
set(floor_views views model platform)
set(checked_folders platform model views)
# The screens and services include each other and the floors below, never the shell.
set(below_shell calendar reminders charts fertility online partner health community)
set(scanned_folders platform model views shell ${below_shell} app tests bench)
if(TABLE)
  set(table_folders ${scanned_folders})
else()
  set(table_folders)
endif()

# The top folder of the tree that an include names, or "" for a system or outside header.
function(included_folder file include out)
  get_filename_component(dir "${file}" DIRECTORY)
  if(EXISTS "${dir}/${include}")
    get_filename_component(target "${dir}/${include}" ABSOLUTE)
    file(RELATIVE_PATH target "${SOURCE_DIR}" "${target}")
  else()
    set(target "${include}")
  endif()
  string(REGEX MATCH "^[^/]+/" top "${target}")
  string(REGEX REPLACE "/$" "" top "${top}")
  if(top AND IS_DIRECTORY "${SOURCE_DIR}/${top}")
    set(${out} "${top}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The line number of the first line of the file that is exactly `text`.
function(line_of file text out)
  file(READ "${file}" content)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

set(offences 0)
set(pairs)
foreach(folder ${scanned_folders})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.inc")
  list(FILTER files EXCLUDE REGEX "/node_modules/")
  list(FIND checked_folders ${folder} checked)
  list(FIND below_shell ${folder} below)
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(reached)
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" include "${line}")
      if(include MATCHES "(^|/)\\.\\.(/|$)")
        line_of("${file}" "${line}" number)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        message("${shown}:${number}: ${folder}/ climbs with ..: ${include}")
        math(EXPR offences "${offences} + 1")
      endif()
      included_folder("${file}" "${include}" top)
      if(NOT top OR top STREQUAL folder)
        continue()
      endif()
      list(APPEND reached ${top})
      if((checked GREATER -1 AND NOT top IN_LIST floor_${folder}) OR (below GREATER -1 AND top STREQUAL "shell"))
        line_of("${file}" "${line}" number)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        message("${shown}:${number}: ${folder}/ may not include ${top}/: ${include}")
        math(EXPR offences "${offences} + 1")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES reached)
    foreach(top ${reached})
      list(APPEND pairs "${folder}>${top}")
    endforeach()
  endforeach()
endforeach()

if(TABLE)
  message("Files of each folder that include another folder (folder -> included: files)")
  foreach(folder ${table_folders})
    set(row "")
    foreach(top ${table_folders})
      set(counted ${pairs})
      list(FILTER counted INCLUDE REGEX "^${folder}>${top}$")
      list(LENGTH counted n)
      if(n GREATER 0)
        string(APPEND row " ${top}:${n}")
      endif()
    endforeach()
    message("  ${folder} ->${row}")
  endforeach()
endif()

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) reach above their floor")
endif()
message("Floors kept: platform/ includes only itself, model/ only itself and platform/, views/ only "
        "itself, model/ and platform/; only app/, tests/ and bench/ include shell/; no include "
        "climbs with ..")
