# Makes the Debian package of the build in BUILD_DIR, checks it as the archive would (lintian:
# no error and no warning; overrides only in the package's own override file), unpacks it into
# a temporary root with dpkg -x, validates its AppStream metadata (appstreamcli) and desktop
# entries (desktop-file-validate) and runs the programs' --help and --version from there.
# The checkers' output is shown (ctest -V) as they gave it.
#   cmake -DBUILD_DIR=<dir> -DWORK_DIR=<dir> -DVERSION=<x.y> -DICON_SIZES=<16,22,...>
#         -P package_test.cmake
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
set(root "${WORK_DIR}/root")
set(expected usr/share/kalvona/dataresults.xsl usr/share/kalvona/loop1.wav
             usr/share/doc/kalvona/README.md usr/share/doc/kalvona/copyright
             usr/share/doc/kalvona/changelog.Debian.gz usr/share/lintian/overrides/kalvona)
set(programs KalvonaCpuBench KalvonaDataAnalyzer KalvonaPositioning)
string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
foreach(entry kalvona-cpubench kalvona-analyzer kalvona-positioning)
  list(APPEND expected usr/share/applications/${entry}.desktop)
  foreach(size IN LISTS ICON_SIZES)
    list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/${entry}.png)
  endforeach()
  list(APPEND expected usr/share/icons/hicolor/scalable/apps/${entry}.svg)
endforeach()
foreach(program IN LISTS programs)
  list(APPEND expected usr/bin/${program} usr/share/man/man1/${program}.1.gz)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${root}/usr/bin/${program}" --help
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^Usage: ${program}")
    message(FATAL_ERROR "${program} --help from the package: ${code}\n${out}\n${err}")
  endif()
  set(help "${out}")
  execute_process(COMMAND "${root}/usr/bin/${program}" --version
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "${program} --version from the package: ${code}\n${out}\n${err}")
  endif()
  # The manual page is the program's own help, version included, with the sections a
  # manual page has, and every option of --help as an entry of its own (never run together
  # with the line before it).
  execute_process(COMMAND gzip -dc "${root}/usr/share/man/man1/${program}.1.gz"
                  OUTPUT_VARIABLE page)
  string(FIND "${page}" "\"${program} ${VERSION}\"" header)
  if(header EQUAL -1)
    message(FATAL_ERROR "${program}.1 lacks the version:\n${page}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO")
    string(FIND "${page}" "\n.SH ${section}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}.1 lacks the section ${section}:\n${page}")
    endif()
  endforeach()
  # Options stand at the line's third column, theirs at the fifth (a text's lines further in).
  string(REGEX MATCHALL "\n  (  )?--[a-z-]+" options "\n${help}")
  if(options STREQUAL "")
    message(FATAL_ERROR "${program} --help lists no option:\n${help}")
  endif()
  foreach(option IN LISTS options)
    string(STRIP "${option}" option)
    string(REPLACE "-" "\\-" roff "${option}")
    string(FIND "${page}" ".TP\n\\fB${roff}\\fR" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}.1 has no entry of its own for ${option}:\n${page}")
    endif()
  endforeach()
endforeach()
message(STATUS "${packages}: ${depends}")

# kalvona_checker(NAME ARG... [ALLOWED LINE...]): runs a checker that must succeed and say
# nothing but blank lines and the ALLOWED lines; shows what it said.
function(kalvona_checker name)
  cmake_parse_arguments(C "" "" "ALLOWED" ${ARGN})
  find_program(tool_${name} ${name})
  set(tool ${tool_${name}})
  if(NOT tool)
    message(FATAL_ERROR "${name} is missing (scripts/install-deps installs it)")
  endif()
  execute_process(COMMAND ${tool} ${C_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(JOIN " " shown ${name} ${C_UNPARSED_ARGUMENTS})
  string(REPLACE "${WORK_DIR}/" "" shown "${shown}")
  message(STATUS "$ ${shown}  (exit code ${code})\n${out}${err}")
  set(said "${out}${err}")
  foreach(line IN LISTS C_ALLOWED)
    string(REPLACE "${line}\n" "" said "${said}")
  endforeach()
  string(STRIP "${said}" said)
  if(NOT code EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "${name} found faults (above)")
  endif()
endfunction()

# Lintian as the archive runs it; its complaint about running as root (CI containers) is the
# only thing it may say.
kalvona_checker(lintian --fail-on error,warning "${packages}"
                ALLOWED "running with root privileges is not recommended!")
file(GLOB metainfo "${root}/usr/share/metainfo/*.metainfo.xml")
list(LENGTH metainfo count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected three AppStream metainfo files: ${metainfo}")
endif()
foreach(file IN LISTS metainfo)
  kalvona_checker(appstreamcli validate --no-net --no-color "${file}"
                  ALLOWED "✔ Validation was successful.")
endforeach()
file(GLOB entries "${root}/usr/share/applications/*.desktop")
foreach(file IN LISTS entries)
  kalvona_checker(desktop-file-validate "${file}")
endforeach()
