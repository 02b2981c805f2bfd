# Checks that each floor of the source tree reaches nothing above it. The floors, lowest first:
#   platform/  model/  views/  the subsystems (online/ reminders/ community/ partner/ fertility/
#   health/ charts/ calendar/, in that order)  shell/  app/
# A file of a floor may include its own floor and those below it; tests/ and bench/ may include
# any floor, to test it. Besides includes, the check refuses
#   - a hand-written declaration (`class X;`, `struct X;`) of a class that only a floor above
#     the file's defines: it would let a lower floor hold and hand on what it may not include;
#   - an include that names no file (`#include SOME_MACRO`), which no check can follow;
#   - an include that climbs with "..": a path such as "model/../shell/x.h" would hide where it
#     goes.
# Prints each offence as file:line and fails when there is one.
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

# The floors, lowest first; the build links each floor's library only to those below it.
set(floors platform model views online reminders community partner fertility health charts calendar shell app)
# Folders that may include every floor.
set(unchecked_folders tests bench)
set(scanned_folders ${floors} ${unchecked_folders})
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

function(report file line text)
  line_of("${file}" "${line}" number)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  message("${shown}:${number}: ${text}")
  math(EXPR n "${offences} + 1")
  set(offences ${n} PARENT_SCOPE)
endfunction()

# The files of each folder, and the lowest floor that defines each class: a declaration may
# name a class that its own floor or one below defines.
# A definition may name its class by its outer class ("struct MNWebService::Shared {").
set(class_pattern "^[ \t]*(class|struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)[ \t]*(final[ \t]*)?([:{].*)?$")
foreach(folder ${scanned_folders})
  file(GLOB_RECURSE files_${folder} "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.inc")
  list(FILTER files_${folder} EXCLUDE REGEX "/node_modules/")
  list(FIND floors ${folder} rank)
  if(rank LESS 0)
    continue()
  endif()
  foreach(file ${files_${folder}})
    file(STRINGS "${file}" definitions REGEX "${class_pattern}")
    foreach(definition ${definitions})
      string(REGEX REPLACE "${class_pattern}" "\\3" name "${definition}")
      if(NOT DEFINED defined_at_${name} OR rank LESS defined_at_${name})
        set(defined_at_${name} ${rank})
      endif()
    endforeach()
  endforeach()
endforeach()

set(offences 0)
set(pairs)
set(declaration_pattern "^[ \t]*(class|struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*;")
foreach(folder ${scanned_folders})
  list(FIND floors ${folder} rank)
  foreach(file ${files_${folder}})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include|${declaration_pattern}")
    set(reached)
    foreach(line ${lines})
      if(line MATCHES "${declaration_pattern}")
        set(name "${CMAKE_MATCH_2}")
        if(rank GREATER -1 AND DEFINED defined_at_${name} AND defined_at_${name} GREATER rank)
          list(GET floors ${defined_at_${name}} owner)
          report("${file}" "${line}" "${folder}/ may not declare ${name}, a class of ${owner}/")
        endif()
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        report("${file}" "${line}" "${folder}/ includes no file by name: ${line}")
        continue()
      endif()
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" include "${line}")
      if(include MATCHES "(^|/)\\.\\.(/|$)")
        report("${file}" "${line}" "${folder}/ climbs with ..: ${include}")
      endif()
      included_folder("${file}" "${include}" top)
      if(NOT top OR top STREQUAL folder)
        continue()
      endif()
      list(APPEND reached ${top})
      list(FIND floors ${top} top_rank)
      if(rank GREATER -1 AND top_rank GREATER rank)
        report("${file}" "${line}" "${folder}/ may not include ${top}/: ${include}")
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
  message(FATAL_ERROR "${offences} include(s) or declaration(s) reach above their floor")
endif()
string(REPLACE ";" " < " shown_floors "${floors}")
message("Floors kept: ${shown_floors}; no declaration of a class from above, no include by macro, "
        "no include climbs with ..")
