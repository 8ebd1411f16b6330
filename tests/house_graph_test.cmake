# The committed picture of the house (docs/house.dot, drawn into docs/house.svg) is the graph of
# today's build: a library added, moved or linked differently without redrawing it fails here.
#   cmake -DSOURCE_DIR=<source root> -DWORK_DIR=<dir> -P house_graph_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${SOURCE_DIR}/scripts/house-graph" "${WORK_DIR}/house.dot"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/house-graph failed (${status}):\n${err}")
endif()
file(READ "${WORK_DIR}/house.dot" now)
file(READ "${SOURCE_DIR}/docs/house.dot" committed)
if(NOT now STREQUAL committed)
  message(FATAL_ERROR "docs/house.dot is not the graph of this build: run scripts/house-graph "
                      "and commit docs/house.dot and docs/house.svg.\nThis build's graph:\n${now}")
endif()
