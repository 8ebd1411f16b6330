# Makes the Debian package of the build in BUILD_DIR, unpacks it into a temporary root with
# dpkg -x and runs both command-line programs' --help from there.
#   cmake -DBUILD_DIR=<dir> -DWORK_DIR=<dir> -P package_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/root")
execute_process(COMMAND cpack -G DEB -B "${WORK_DIR}/out" WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cpack failed (${code}):\n${out}\n${err}")
endif()
file(GLOB packages "${WORK_DIR}/out/kalvona_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one kalvona .deb, found: ${packages}\n${out}")
endif()
execute_process(COMMAND dpkg-deb --field "${packages}" Depends OUTPUT_VARIABLE depends)
foreach(library libqt6widgets6 libopenal1 libtinyxml)
  string(FIND "${depends}" "${library}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Depends lacks ${library}: ${depends}")
  endif()
endforeach()
execute_process(COMMAND dpkg -x "${packages}" "${WORK_DIR}/root" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed")
endif()
foreach(file usr/share/kalvona/dataresults.xsl usr/share/kalvona/loop1.wav
             usr/share/applications/kalvona-cpubench.desktop
             usr/share/icons/hicolor/48x48/apps/kalvona-analyzer.png
             usr/share/doc/kalvona/README.md usr/bin/KalvonaPositioning)
  if(NOT EXISTS "${WORK_DIR}/root/${file}")
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
foreach(program KalvonaCpuBench KalvonaDataAnalyzer)
  execute_process(COMMAND "${WORK_DIR}/root/usr/bin/${program}" --help
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^Usage: ${program}")
    message(FATAL_ERROR "${program} --help from the package: ${code}\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${packages}: ${depends}")
