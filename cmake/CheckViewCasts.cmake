# Checks that the window's and the runner's layer (platform/ui/ and app/) asks a view what it is
# rather than its class: no dynamic_cast or dynamic_pointer_cast to Control, TextField or
# TextInput. Whether a view is off, keeps its touches, takes text, holds one line and which keys it
# brings up are the view's to say (View::isOff, View::keepsItsTouches, View::textInput and what the
# input takes): a cast would take the road of one class and miss a view of another kind that is
# the same thing. A cast to find an object of another class (the cell around a view, a template's
# sender) is no question of this kind. Comments are not code. Prints each cast as file:line and
# fails when there is one.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckViewCasts.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(checked_folders platform/ui app)
set(asked_kinds "Control|TextField|TextInput")
set(cast "dynamic(_pointer)?_cast[ \t\r\n]*<[^>]*>")

include("${CMAKE_CURRENT_LIST_DIR}/ProductFolders.cmake")
folder_sources(sources ${checked_folders})

set(offences "")
foreach(source ${sources})
  file(READ "${source}" content)
  if(NOT content MATCHES "dynamic(_pointer)?_cast")
    continue()
  endif()
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
  # A comment keeps its line's end, so the lines still count.
  string(REGEX REPLACE "//[^\n]*" "" content "${content}")
  set(line 1)
  while(content MATCHES "${cast}")
    set(found "${CMAKE_MATCH_0}")
    string(FIND "${content}" "${found}" at)
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR line "${line} + ${count}")
    if(found MATCHES "[^A-Za-z0-9_](${asked_kinds})[^A-Za-z0-9_]")
      list(APPEND offences "${shown}:${line}: a cast to ${CMAKE_MATCH_1} asks what the view is")
    endif()
    string(REGEX MATCHALL "\n" breaks "${found}")
    list(LENGTH breaks count)
    math(EXPR line "${line} + ${count}")
    string(LENGTH "${found}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${content}" ${at} -1 content)
  endwhile()
endforeach()

if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "${text}\nAsk the view: View::isOff(), View::keepsItsTouches(), View::textInput() and what the input takes.")
endif()
message(STATUS "No cast asks a view what it is")
