# Proves that cmake/CheckSchemaStatements.cmake catches each way product code could make a
# schema object of its own: it writes a small tree for each case and compares the outcome and
# the file:line it names.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckSchemaStatementsTest.cmake

cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/CheckCases.cmake")

get_filename_component(checker "${CMAKE_CURRENT_LIST_DIR}/CheckSchemaStatements.cmake" ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()

# name | expected outcome | text the output must hold | file | its second line (@ for a semicolon)
set(cases
    "the schema's own statements|pass|Schema statements kept|model/Schema.cpp|const char* k = \"CREATE TABLE pills (pk)\"@"
    "a table made by a record class|fail|model/MNOvulation.cpp:2: makes a schema object|model/MNOvulation.cpp|db.executeUpdate(\"CREATE TABLE IF NOT EXISTS asked (cycle)\")@"
    "an index in lower case in a service|fail|online/Backup.cpp:2: makes a schema object|online/Backup.cpp|db.executeUpdate(\"create index x on ptnotes2 (pk)\")@"
    "a unique index|fail|shell/Start.cpp:2: makes a schema object|shell/Start.cpp|run(\"CREATE UNIQUE INDEX u ON periods (yyyymmdd)\")@"
    "a trigger|fail|health/Watch.cpp:2: makes a schema object|health/Watch.cpp|run(\"CREATE TRIGGER t AFTER INSERT ON ptnotes2 BEGIN SELECT 1@ END\")@"
    "a view|fail|charts/Chart.h:2: makes a schema object|charts/Chart.h|constexpr auto v = \"CREATE VIEW v AS SELECT 1\"@"
    "a virtual table|fail|calendar/Search.cpp:2: makes a schema object|calendar/Search.cpp|run(\"CREATE VIRTUAL TABLE s USING fts5(remark)\")@"
    "a statement split over two texts|fail|model/Note.cpp:2: makes a schema object|model/Note.cpp|run(\"CREATE \" \"TABLE extra (a)\")@"
    "the temporary schema of one connection|pass|Schema statements kept|model/SymptomUse.cpp|run(\"CREATE TEMP TABLE IF NOT EXISTS log (a)\")@ run(\"CREATE TEMPORARY TRIGGER t AFTER INSERT ON ptnotes2 BEGIN SELECT 1@ END\")@"
    "words that only begin like the keywords|pass|Schema statements kept|model/Words.cpp|// CREATE TABLESPACE is no SQLite statement@ auto s = \"CREATE INDEXES\"@"
    "tests and benchmarks may make what they like|pass|Schema statements kept|tests/model/SchemaTest.cpp|run(\"CREATE TABLE stranger (a)\")@")

set(failures 0)
foreach(case ${cases})
  read_one_file_case("${case}")
  string(REPLACE "@" "\\;" line "${case_body}")
  run_one_file_case("${case_name}" "${case_expected}" "${case_text}" "${checker}" "${case_path}" "// ${case_name}\n${line}\n" failures)
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) went wrong")
endif()
message(STATUS "Every case as expected")
