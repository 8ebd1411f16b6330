# Runs KalvonaCpuBench --run for one second per test in WORK_DIR/results and checks that it
# succeeds, names its document and leaves it there with the log beside it.
#   cmake -DPROGRAM=<KalvonaCpuBench> -DWORK_DIR=<dir> -P short_run_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${PROGRAM}" --run --seconds 1 --modes 2d --output-dir results
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "exit code ${exit_code}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT out MATCHES "Results document: ([^\n]*/results/Kalvona_[A-Za-z0-9_]+\\.xml)\n")
  message(FATAL_ERROR "no document named on stdout:\n${out}\nstderr:\n${err}")
endif()
set(document "${CMAKE_MATCH_1}")
if(NOT EXISTS "${document}")
  message(FATAL_ERROR "${document} does not exist")
endif()
file(READ "${document}" xml)
foreach(expected "<TestMode>Empty CPU test</TestMode>" "<TestMode>DirectSound 2D</TestMode>"
                 "<nBuffers>16</nBuffers>" "<SampleRate>44100</SampleRate>" "<Data>")
  string(FIND "${xml}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${document} lacks ${expected}:\n${xml}")
  endif()
endforeach()
if(NOT EXISTS "${WORK_DIR}/results/KalvonaBench.log")
  message(FATAL_ERROR "no KalvonaBench.log beside the document")
endif()
message(STATUS "${out}")
