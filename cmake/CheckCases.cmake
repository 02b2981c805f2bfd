# What the case tests of the build's checks share: a check run on a small tree, its outcome
# compared with the one expected and the text it must name.

# Runs `checker` on `tree` and counts a case whose outcome (pass or fail) or output is not the
# expected one in `failures_var`, saying which and why.
function(run_check_case name expected text checker tree failures_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${checker}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  if(result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  # CMake folds a long message over lines that start with two spaces.
  string(REPLACE "\n  " " " said "${out}")
  string(FIND "${said}" "${text}" at)
  if(NOT outcome STREQUAL expected OR (at EQUAL -1 AND NOT out MATCHES "${text}"))
    message("FAILED: ${name}: expected ${expected} naming \"${text}\", got ${outcome}:\n${out}")
    math(EXPR failures "${${failures_var}} + 1")
    set(${failures_var} ${failures} PARENT_SCOPE)
  else()
    message("ok: ${name}")
  endif()
endfunction()

# Reads a one-file case, "name|expected outcome|text the output must hold|path|file's text", into
# case_name, case_expected, case_text, case_path and case_body.
function(read_one_file_case case)
  string(REPLACE "|" ";" fields "${case}")
  set(index 0)
  foreach(field name expected text path body)
    list(GET fields ${index} value)
    set(case_${field} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# Writes `text` as the file `path` of an otherwise empty tree under WORK_DIR and runs `checker` on
# it as run_check_case does.
function(run_one_file_case name expected said checker path text failures_var)
  set(tree "${WORK_DIR}/tree")
  file(REMOVE_RECURSE "${tree}")
  get_filename_component(folder "${tree}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${tree}/${path}" "${text}")
  set(failures "${${failures_var}}")
  run_check_case("${name}" "${expected}" "${said}" "${checker}" "${tree}" failures)
  set(${failures_var} "${failures}" PARENT_SCOPE)
endfunction()

# Reads case number `number`, "name|expected outcome|text the output must hold|files", into
# case_name, case_expected, case_text and case_files, and gives it an empty folder of its own
# under WORK_DIR: case_tree.
function(read_case case number)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  list(GET fields 2 text)
  list(GET fields 3 files)
  set(tree "${WORK_DIR}/case${number}")
  file(REMOVE_RECURSE "${tree}")
  foreach(field name expected text files tree)
    set(case_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Splits a file's entry "path=text" at its first "=" only: the text may hold one too (REGEX
# REPLACE would take its "^" again after each match).
function(split_entry entry path_var text_var)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} path)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${entry}" ${eq} -1 text)
  set(${path_var} "${path}" PARENT_SCOPE)
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()
