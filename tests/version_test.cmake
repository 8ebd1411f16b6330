# Each program of the build answers --version with its name and the suite's version (exit 0,
# nothing on stderr) and lists --version in its --help; neither needs a display.
#   cmake -DVERSION=<x.y> -DWORK_DIR=<dir> -DPROGRAMS=<path,path,...> -P version_test.cmake
file(MAKE_DIRECTORY "${WORK_DIR}")
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
include(${CMAKE_CURRENT_LIST_DIR}/bench_app/run_program.cmake)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  kalvona_run_program(0 ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                      --unset=QT_QPA_PLATFORM "${program}" --version)
  if(NOT out STREQUAL "${name} ${VERSION}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${name} --version: '${out}', stderr '${err}'")
  endif()
  kalvona_run_program(0 "${program}" --help)
  if(NOT out MATCHES "\n  --version +show the program's name and version\n")
    message(FATAL_ERROR "${name} --help does not list --version:\n${out}")
  endif()
endforeach()
