# Run by reserved_macros.cmake at build time (cmake -P): lists the names that
# HEADERS (the C and POSIX headers a program may include before generated
# code) declare in the global namespace, as COMPILER (of CMake's id
# COMPILER_ID) sees them in C++, -std=gnu++20 (with _GNU_SOURCE, as g++
# and clang compile every C++ program): functions, variables, types,
# struct, union and enum tags and enumerators (`stat`, `time`, `tm`,
# `environ`). A class of a file without a package lives beside them. The candidates are the identifiers of the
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

# Three lines a candidate, from line 2 on: those of the candidate numbered
# i are lines 3 * i + 2 to 3 * i + 4. Each using-declaration is made in a
# namespace of the probe's own: a compiler that recovers from an unknown
# name by taking a similar one (clang's "did you mean 'std::allocator'")
# then declares it there, not in the global namespace that the later
# candidates are looked up in.
set(probe ${work}/c_library_names_probe.cc)
set(probe_text "#include \"${HEADERS}\"\n")
foreach(name IN LISTS candidates)
  string(APPEND probe_text "#ifndef ${name}\nnamespace probe { using ::${name}; }\n#endif\n")
endforeach()
file(WRITE ${probe} "${probe_text}")
# Every error must be reported: g++ and clang spell "no limit" apart.
if(COMPILER_ID MATCHES "Clang")
  set(no_error_limit -ferror-limit=0 -fno-spell-checking)
else()
  set(no_error_limit -fmax-errors=0)
endif()
execute_process(
  COMMAND ${COMPILER} -std=gnu++20 -fsyntax-only ${no_error_limit} -w -x c++ ${probe}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
file(REMOVE ${probe})
string(REGEX MATCHALL "c_library_names_probe\\.cc:[0-9]+:[0-9]+: error" error_places "${errors}")
# An error on any of a candidate's three lines (`#ifndef and` is one)
# refuses it.
foreach(place IN LISTS error_places)
  string(REGEX REPLACE "^[^:]*:([0-9]+):.*" "\\1" line "${place}")
  if(line GREATER_EQUAL 2)
    math(EXPR index "(${line} - 2) / 3")
    set(refused_${index} TRUE)
  endif()
endforeach()
set(names)
set(index 0)
foreach(name IN LISTS candidates)
  if(NOT refused_${index})
    list(APPEND names ${name})
  endif()
  math(EXPR index "${index} + 1")
endforeach()
list(LENGTH names count)
# A compiler that refused the headers themselves (or every name) gives no
# list to trust.
if(count EQUAL 0 OR errors MATCHES "\\.h:[0-9]+:[0-9]+: (fatal )?error|too many errors")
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
