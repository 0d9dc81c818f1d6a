# Run by reserved_macros.cmake at build time (cmake -P): lists the names that
# HEADERS (the C and POSIX headers a program may include before generated
# code) declare in the global namespace, as COMPILER sees them in C++
# (-std=gnu++20, which g++ compiles with _GNU_SOURCE as every g++ program
# does): functions, variables, types, struct, union and enum tags and
# enumerators (`stat`, `time`, `tm`, `environ`). A class of a file without a
# package lives beside them. The candidates are the identifiers of the
# preprocessed headers; a probe that includes the headers and then spells
# `using ::<name>;` for each (skipped for a macro) keeps those the compiler
# accepts, so the list is what the compiler itself finds declared. Writes
#   TABLE  the C++ source of tvxgen's sorted table (reserved_macros.h),
#   LIST   the names, one a line,
# each only when its content changes, then touches STAMP and writes STAMP.d,
# naming every file the preprocessor read, so that the step runs again when
# the C library changes.
cmake_minimum_required(VERSION 3.25)
get_filename_component(work ${STAMP} DIRECTORY)
set(preprocessed ${STAMP}.i)
execute_process(
  COMMAND ${COMPILER} -std=gnu++20 -E -P -x c++ -MD -MF ${STAMP}.raw.d -MT ${STAMP} ${HEADERS}
  OUTPUT_FILE ${preprocessed}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Preprocessing ${HEADERS} failed:\n${errors}")
endif()
file(READ ${preprocessed} text)
file(REMOVE ${preprocessed})
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" candidates "${text}")
list(REMOVE_DUPLICATES candidates)
list(SORT candidates)

# One candidate every three lines, from line 2 on: its using-declaration is
# line 3 * i + 3 for the candidate numbered i.
set(probe ${work}/c_library_names_probe.cc)
set(probe_text "#include \"${HEADERS}\"\n")
foreach(name IN LISTS candidates)
  string(APPEND probe_text "#ifndef ${name}\nusing ::${name};\n#endif\n")
endforeach()
file(WRITE ${probe} "${probe_text}")
execute_process(
  COMMAND ${COMPILER} -std=gnu++20 -fsyntax-only -fmax-errors=0 -w -x c++ ${probe}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
file(REMOVE ${probe})
string(REGEX MATCHALL "c_library_names_probe\\.cc:[0-9]+:[0-9]+: error" error_places "${errors}")
foreach(place IN LISTS error_places)
  string(REGEX REPLACE "^[^:]*:([0-9]+):.*" "\\1" line "${place}")
  set(refused_${line} TRUE)
endforeach()
set(names)
set(index 0)
foreach(name IN LISTS candidates)
  math(EXPR line "3 * ${index} + 3")
  math(EXPR index "${index} + 1")
  if(NOT refused_${line})
    list(APPEND names ${name})
  endif()
endforeach()
list(LENGTH names count)
# A compiler that refused the headers themselves (or every name) gives no
# list to trust.
if(count EQUAL 0 OR errors MATCHES "\\.h:[0-9]+:[0-9]+: (fatal )?error")
  message(FATAL_ERROR "No global names found in ${HEADERS}:\n${errors}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/macro_table.cmake)
write_macro_table(${TABLE} CLibraryGlobalNames
                  "The names the C library's headers declare in the global namespace" ${names})
list(JOIN names "\n" list_text)
write_if_different(${LIST} "${list_text}\n")
include(${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)
merge_dependency_files(${STAMP}.d ${STAMP} "" ${STAMP}.raw.d)
file(TOUCH ${STAMP})
