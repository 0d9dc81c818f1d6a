# tvxgen_find_c_library_headers(<out_var>): the public headers the C library
# installs for programs, as a program includes them ("stdio.h",
# "sys/socket.h", "netinet/in.h", ...), sorted. The C library is the one
# that gives this compiler <features.h>; the system's package manager
# (dpkg) lists the files of its package. Without one, every header in the
# folders of the compiler's search path that hold <features.h> or
# <sys/cdefs.h> is taken (top level, sys/, net/, netinet/, arpa/). The
# library's internal headers (bits/, gnu/) are left out: programs never
# include them by themselves.
function(tvxgen_find_c_library_headers out_var)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/find_c_library.cc)
  file(WRITE ${probe} "#include <features.h>\n")
  # Every probe of the compiler and the package manager runs in the C
  # locale, whatever the build's language.
  set(c_locale ${CMAKE_COMMAND} -E env LC_ALL=C)
  execute_process(COMMAND ${c_locale} ${CMAKE_CXX_COMPILER} -x c++ -E -v -M ${probe}
                  OUTPUT_VARIABLE dependencies ERROR_VARIABLE search RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dependencies MATCHES "[ \n]([^ \n]*/features\\.h)")
    message(STATUS "tvxgen: no <features.h>; no C library headers are scanned for macros")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  set(features ${CMAKE_MATCH_1})

  # The compiler's search path: `-v` prints each folder on a line of its
  # own, after a space. The lines around them are read for no word; a line
  # that is not a folder (the command lines, also after a space) is no root.
  string(REPLACE ";" "\\;" search "${search}")
  string(REPLACE "\n" ";" search_lines "${search}")
  set(roots)
  foreach(line IN LISTS search_lines)
    if(line MATCHES "^ (/.*[^ ])[ ]*$" AND IS_DIRECTORY "${CMAKE_MATCH_1}")
      file(REAL_PATH "${CMAKE_MATCH_1}" dir)
      list(APPEND roots ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES roots)

  set(files)
  find_program(TVXGEN_DPKG_QUERY dpkg-query)
  mark_as_advanced(TVXGEN_DPKG_QUERY)
  if(TVXGEN_DPKG_QUERY)
    execute_process(COMMAND ${c_locale} ${TVXGEN_DPKG_QUERY} -S ${features}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND owner MATCHES "^([^:,]+(:[^:, ]+)?): ")
      execute_process(COMMAND ${c_locale} ${TVXGEN_DPKG_QUERY} -L ${CMAKE_MATCH_1}
                      OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0)
        string(REPLACE "\n" ";" files "${listing}")
      endif()
    endif()
  endif()
  if(NOT files)
    foreach(root IN LISTS roots)
      if(EXISTS ${root}/features.h OR EXISTS ${root}/sys/cdefs.h)
        file(GLOB found ${root}/*.h ${root}/sys/*.h ${root}/net/*.h ${root}/netinet/*.h
             ${root}/arpa/*.h)
        list(APPEND files ${found})
      endif()
    endforeach()
  endif()

  # Each file as a program names it: relative to the deepest root of the
  # search path that holds it.
  set(headers)
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.h$" OR IS_DIRECTORY "${file}" OR NOT EXISTS "${file}")
      continue()
    endif()
    file(REAL_PATH "${file}" real)
    set(best "")
    foreach(root IN LISTS roots)
      string(LENGTH "${root}" length)
      string(LENGTH "${best}" best_length)
      string(FIND "${real}" "${root}/" at)
      if(at EQUAL 0 AND length GREATER best_length)
        set(best ${root})
      endif()
    endforeach()
    if(best STREQUAL "")
      continue()
    endif()
    file(RELATIVE_PATH name ${best} ${real})
    if(NOT name MATCHES "(^|/)(bits|gnu)/")
      list(APPEND headers ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  set(${out_var} ${headers} PARENT_SCOPE)
endfunction()
