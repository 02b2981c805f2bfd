# Fails, naming file and line, where product code outside the schema writes a statement that
# makes a table, an index, a trigger or a view in a database: everything the store holds belongs
# to model/Schema.cpp, whose forms the restore accepts, and anything else makes the program
# refuse its own backups. Objects of the temporary schema live only in a connection and pass.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckSchemaStatements.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/ProductFolders.cmake")
set(schema_file "model/Schema.cpp")

set(sources "")
foreach(folder ${product_folders})
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.c")
  list(APPEND sources ${found})
endforeach()
# The resources' SQL makes the template databases, which the schema reads as its own.
list(SORT sources)

set(offences "")
foreach(source ${sources})
  if(source STREQUAL schema_file)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(TOUPPER "${line}" upper)
    # A statement spelled over two pieces of text ("CREATE " "TABLE") is caught by its keyword
    # pair on one line; one built from variables is left to the restore's own check.
    string(REGEX REPLACE "\"[ \t]*\"" "" upper "${upper}")
    if(upper MATCHES "CREATE[ \t]+(UNIQUE[ \t]+)?(TABLE|INDEX|TRIGGER|VIEW|VIRTUAL[ \t]+TABLE)([^A-Z_]|$)")
      list(APPEND offences "${source}:${number}: makes a schema object that model/Schema.cpp does not know")
    endif()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "${text}\nEvery table, index, trigger or view the store holds is written in model/Schema.cpp.")
endif()
message(STATUS "Schema statements kept")
