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
