# Runs the real KalvonaCpuBench with OpenAL Soft's ALSA backend first (on a machine without a
# default ALSA device both libraries have plenty to complain about) and checks the terminal:
# commands that run no test leave an earlier KalvonaBench.log as it was, nothing of ALSA or
# OpenAL Soft reaches stderr, ignored options are refused, and a run's stdout is its summary.
#   cmake -DPROGRAM=<KalvonaCpuBench> -DWORK_DIR=<dir> -P quiet_terminal_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/KalvonaBench.log" "an earlier run\r\n")
file(SHA256 "${WORK_DIR}/KalvonaBench.log" earlier)

include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)
function(run_program expected_code)
  kalvona_run_program(${expected_code} "${PROGRAM}" ${ARGN})
  if(err MATCHES "ALSA lib|AL lib")
    message(FATAL_ERROR "${ARGN}: the sound libraries spoke on stderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_log_untouched what)
  file(SHA256 "${WORK_DIR}/KalvonaBench.log" now)
  if(NOT now STREQUAL earlier)
    file(READ "${WORK_DIR}/KalvonaBench.log" log)
    message(FATAL_ERROR "${what} changed KalvonaBench.log:\n${log}")
  endif()
endfunction()

run_program(0 --list-devices)
if(NOT err STREQUAL "")
  message(FATAL_ERROR "--list-devices wrote to stderr:\n${err}")
endif()
expect_log_untouched("--list-devices")
run_program(0 --help)
expect_log_untouched("--help")
run_program(2 --run --device 99)
if(NOT err MATCHES "^KalvonaCpuBench: there is no device 99 [^\n]*\n$")
  message(FATAL_ERROR "--device 99: stderr is not the one message:\n${err}")
endif()
expect_log_untouched("--run --device 99")
run_program(2 --run --batch --buffers 4)
if(NOT err MATCHES "--buffers has no effect with --batch")
  message(FATAL_ERROR "--batch --buffers 4 was not refused:\n${err}")
endif()
expect_log_untouched("--run --batch --buffers 4")

# A real run on the software renderer: stdout is the summary only (no word about the external
# wave it did not ask for), and the log is the run's, with the wave's lines.
run_program(0 --run --device software --seconds 1 --modes 2d)
if(NOT out MATCHES "^Machine:\n" OR out MATCHES "Cannot find file")
  message(FATAL_ERROR "stdout is not just the summary:\n${out}")
endif()
file(READ "${WORK_DIR}/KalvonaBench.log" log)
if(NOT log MATCHES "ERROR: File [^\r\n]*kalvonatestfile.wav not found")
  message(FATAL_ERROR "the run's log lacks the wave's lines:\n${log}")
endif()
