# Run by reserved_macros.cmake at build time (cmake -P): lists the names that
# HEADERS (the C and POSIX headers a program may include before generated
# code) declare in the global namespace, as COMPILER (of CMake's id
# COMPILER_ID) sees them in C++, -std=gnu++20 (with _GNU_SOURCE, as g++
# and clang compile every C++ program): functions, variables, types,
# struct, union and enum tags and enumerators (`stat`, `time`, `tm`,
# `environ`). A class of a file without a package lives beside them. The
# candidates are the identifiers of the preprocessed headers; a probe that
# includes the headers and then spells `using ::<name>;` for each (skipped
# for a macro) keeps those the compiler accepts, so the list is what the
# compiler itself finds declared; the names kept must then compile together
# after the headers. Writes
#   TABLE  the C++ source of tvxgen's sorted table (reserved_macros.h),
#   LIST   the names, one a line,
# each only when its content changes, then touches STAMP and writes STAMP.d,
# naming every file the preprocessor read, so that the step runs again when
# the C library changes.
cmake_minimum_required(VERSION 3.25)
# The compiler in the C locale, whatever the build's language: what it says
# is never read for its words here, but its output should not depend on
# who runs the build.
set(ENV{LC_ALL} C)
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

# The probe gives each candidate a file name of its own (`#line 1 "=stat"`),
# so that the compiler's messages name the candidate they are about: any
# message placed in that file (`=stat:2:26: ...`) refuses it, whatever the
# message says and in whichever language. Each using-declaration is made in
# a namespace of the probe's own: a compiler that recovers from an unknown
# name by taking a similar one (clang's "did you mean 'std::allocator'")
# then declares it there, not in the global namespace that the later
# candidates are looked up in. The namespace is opened first, before the
# candidates' files, so that a message about the namespace itself refuses
# none of them.
# probe_text(<out_var> <names...>): the probe of <names>.
function(probe_text out_var)
  set(text "#include \"${HEADERS}\"\nnamespace probe {}\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "#line 1 \"=${name}\"\n"
                       "#ifndef ${name}\nnamespace probe { using ::${name}; }\n#endif\n")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
# compile_probe(<status_var> <messages_var> <names...>): compiles the probe
# of <names>, reporting every message (g++ and clang spell "no limit"
# apart, and clang's spelling corrections are turned off).
function(compile_probe status_var messages_var)
  set(probe ${work}/c_library_names_probe.cc)
  probe_text(text ${ARGN})
  file(WRITE ${probe} "${text}")
  if(COMPILER_ID MATCHES "Clang")
    set(no_error_limit -ferror-limit=0 -fno-spell-checking)
  else()
    set(no_error_limit -fmax-errors=0)
  endif()
  execute_process(
    COMMAND ${COMPILER} -std=gnu++20 -fsyntax-only ${no_error_limit} -w -x c++ ${probe}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE messages
    RESULT_VARIABLE status)
  file(REMOVE ${probe})
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${messages_var} "${messages}" PARENT_SCOPE)
endfunction()

compile_probe(status messages ${candidates})
string(REGEX MATCHALL "(^|\n)=[A-Za-z_][A-Za-z0-9_]*:[0-9]+:" places "${messages}")
foreach(place IN LISTS places)
  string(REGEX REPLACE "^\n?=([A-Za-z0-9_]+):.*" "\\1" name "${place}")
  set(refused_${name} TRUE)
endforeach()
set(names)
foreach(name IN LISTS candidates)
  if(NOT refused_${name})
    list(APPEND names ${name})
  endif()
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "No global names found in ${HEADERS}:\n${messages}")
endif()
# The list's own check, which reads no message: the names kept compile
# together, after the headers, without a single one. Headers that do not
# compile, or a compiler whose messages the probe could not place, fail
# here instead of giving a list with names the compiler refuses.
compile_probe(status messages ${names})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The ${count} names kept as declared by ${HEADERS} do not compile after "
                      "it (exit status ${status}):\n${messages}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/macro_table.cmake)
write_macro_table(${TABLE} CLibraryGlobalNames
                  "The names the C library's headers declare in the global namespace" ${names})
list(JOIN names "\n" list_text)
write_if_different(${LIST} "${list_text}\n")
include(${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)
merge_dependency_files(${STAMP}.d ${STAMP} "" ${STAMP}.raw.d)
file(TOUCH ${STAMP})
