# Checks, when the build is configured, that a target does not reach a library it must not
# depend on, directly or through the libraries it links (aliases resolved, $<LINK_ONLY:...>
# included). A rule that breaks stops the configuration with the path that breaks it.

# Sets `out` to the target an alias stands for, or to `name` as it is.
function(_kalvona_resolve_alias name out)
  if(TARGET ${name})
    get_target_property(aliased ${name} ALIASED_TARGET)
    if(aliased)
      set(name ${aliased})
    endif()
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Collects into `out` the direct link dependencies of `target` as target names where they are
# targets (aliases resolved) and as written otherwise.
function(_kalvona_direct_dependencies target out)
  set(result "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(items ${target} ${property})
    if(NOT items)
      continue()
    endif()
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      _kalvona_resolve_alias(${item} item)
      list(APPEND result ${item})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# kalvona_forbid_dependency(TARGET FORBIDDEN...): FORBIDDEN are target names (aliases allowed).
function(kalvona_forbid_dependency target)
  set(forbidden "")
  foreach(name IN LISTS ARGN)
    _kalvona_resolve_alias(${name} name)
    list(APPEND forbidden ${name})
  endforeach()
  # Breadth-first over the dependency graph, remembering how each target was reached.
  set(queue ${target})
  set(seen ${target})
  set(path_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    _kalvona_direct_dependencies(${current} dependencies)
    foreach(dependency IN LISTS dependencies)
      if(dependency IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dependency})
      set(path_${dependency} "${path_${current}} -> ${dependency}")
      if(dependency IN_LIST forbidden)
        message(FATAL_ERROR "${target} must not depend on ${dependency}: ${path_${dependency}}")
      endif()
      if(TARGET ${dependency})
        list(APPEND queue ${dependency})
      endif()
    endforeach()
  endwhile()
endfunction()

# kalvona_private_headers(FOLDER dir [SEEN_BY dir...]): the headers under `dir` (a path from the
# source root) are its library's own; only files under `dir` itself and under the SEEN_BY folders
# (the library's other folders, its tests) may include them. The project's sources and headers
# are read at configure time; an include from anywhere else stops the configuration with the
# including file named.
function(kalvona_private_headers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FOLDER" "SEEN_BY")
  if(NOT arg_FOLDER)
    message(FATAL_ERROR "kalvona_private_headers: FOLDER is required")
  endif()
  set(allowed ${arg_FOLDER} ${arg_SEEN_BY})
  _kalvona_includes_into(${arg_FOLDER} includes)
  foreach(entry IN LISTS includes)
    string(REGEX MATCH "^([^:]+):(.*)$" entry "${entry}")
    _kalvona_folder_of(${CMAKE_MATCH_1} "${allowed}" inside)
    if(NOT inside)
      string(JOIN ", " readers ${allowed})
      message(FATAL_ERROR "${CMAKE_MATCH_1} includes ${CMAKE_MATCH_2}, private to "
                          "${arg_FOLDER} (seen only by: ${readers})")
    endif()
  endforeach()
endfunction()

# kalvona_forbid_includes(FOLDER dir FROM dir...): no file under the FROM folders includes a
# header under `dir` (paths from the source root). The include-side twin of
# kalvona_forbid_dependency, for a library that would otherwise reach a higher one's headers
# through the shared source-root include path without linking it.
function(kalvona_forbid_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FOLDER" "FROM")
  if(NOT arg_FOLDER OR NOT arg_FROM)
    message(FATAL_ERROR "kalvona_forbid_includes: FOLDER and FROM are required")
  endif()
  _kalvona_includes_into(${arg_FOLDER} includes)
  foreach(entry IN LISTS includes)
    string(REGEX MATCH "^([^:]+):(.*)$" entry "${entry}")
    _kalvona_folder_of(${CMAKE_MATCH_1} "${arg_FROM}" folder)
    if(folder)
      message(FATAL_ERROR "${CMAKE_MATCH_1} includes ${CMAKE_MATCH_2}: ${folder} must not "
                          "include ${arg_FOLDER}")
    endif()
  endforeach()
endfunction()

# Sets `out` to the project's includes of headers under `folder`, as "file:included path".
function(_kalvona_includes_into folder out)
  _kalvona_include_lines(lines)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" folder_pattern "${folder}")
  list(FILTER lines INCLUDE REGEX "^[^:]+:${folder_pattern}/")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Sets `out` to the first of `folders` that `file` lies under, or to "" when it lies under none.
function(_kalvona_folder_of file folders out)
  foreach(folder IN LISTS folders)
    string(FIND "${file}" "${folder}/" position)
    if(position EQUAL 0)
      set(${out} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The folders of the project's own code, read by the include rules.
set(KALVONA_SOURCE_FOLDERS common platform results_format bench bench_app positioning analyzer tests
    tools)

# Sets `out` to every project include as "file:included path" (both from the source root), read
# once per configuration.
function(_kalvona_include_lines out)
  get_property(done GLOBAL PROPERTY _kalvona_include_lines_read)
  if(NOT done)
    set(patterns "")
    foreach(folder IN LISTS KALVONA_SOURCE_FOLDERS)
      list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    endforeach()
    file(GLOB_RECURSE files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${patterns})
    set(result "")
    foreach(file IN LISTS files)
      file(STRINGS ${PROJECT_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(text IN LISTS includes)
        if(text MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
          list(APPEND result "${file}:${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY _kalvona_include_lines "${result}")
    set_property(GLOBAL PROPERTY _kalvona_include_lines_read TRUE)
  endif()
  get_property(result GLOBAL PROPERTY _kalvona_include_lines)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
