# Shared by the scripts that run the real program (included with include()):
# kalvona_run_program(EXPECTED_CODE COMMAND [ARG...]) runs the command in WORK_DIR, stops the
# test with both outputs when its exit code is not EXPECTED_CODE, and leaves its stdout and
# stderr in `out` and `err`.
function(kalvona_run_program expected_code)
  execute_process(
    COMMAND ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command}: exit code ${code}, not ${expected_code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
