# The macro names generated code must keep clear of, derived from the
# compiler at build time, in two kinds.
#
# Reserved names: a schema name that a header of the C++ or C standard
# library, a common POSIX header or the runtime defines as a macro
# (`BIG_ENDIAN` from <endian.h>, `FD_ZERO` from <sys/select.h>, the
# runtime's `TVX_PREDICT_TRUE`) gets the `_` suffix C++ keywords get. The
# headers are every C++20 library header and C header this compiler has, the
# common POSIX headers and the runtime's public headers; the compiler's
# preprocessor lists what they define (`-dM -E`), in standard C++ and in the
# GNU dialect (which adds `linux`, `unix`, ...), and
# make_reserved_macros.cmake turns the names into a sorted table that
# tvxgen_lib (so both tvxgen stages) is built with.
#
# Guarded names: every other macro of a public header of the C library
# (<sys/socket.h>, <netinet/in.h>, <syslog.h>, <arpa/tftp.h>, ...: `MIN`,
# `ERROR`, `LOG_INFO`, `htons`). These are everyday words, so a schema name
# keeps its spelling, and a generated file that uses one undefines it for
# its own text and restores it at its end (cpp_macro_guard.h). Each header
# is scanned alone (some conflict with others; one that does not preprocess
# is skipped), in both dialects, without and with optimisation, by a build
# step of its own (macro_scan_step.cmake), so the scans run in parallel;
# each step, as the one of the reserved names, runs again when a header it
# read changes (the preprocessor lists them in a dependency file), so an
# upgraded C library is scanned anew at the next build;
# the headers above are scanned with optimisation too, which adds the C
# library's __OPTIMIZE__ macros. make_guarded_macros.cmake gathers the names
# that are not reserved ones into a second table.
#
# Sets TVXGEN_MACRO_HEADERS (the header including all headers of the
# reserved names, for tests that include them before generated code),
# TVXGEN_RESERVED_MACRO_TABLE and TVXGEN_GUARDED_MACRO_TABLE (the generated
# C++ sources), TVXGEN_RESERVED_MACRO_LIST (one name a line, function-like
# macros written "NAME()"), TVXGEN_GUARDED_MACRO_LIST (one name a line),
# TVXGEN_C_LIBRARY_HEADERS (the C library's headers as programs include
# them), TVXGEN_C_LIBRARY_NAME_TABLE and TVXGEN_C_LIBRARY_NAME_LIST (the
# names the C and POSIX headers declare in the global namespace, as a
# generated C++ source and one a line) and TVXGEN_MACRO_SCAN_DIR (where <header>.names lists what a header
# defines, and <header>.optimized what only optimisation adds).

set(TVXGEN_RESERVED_MACRO_DIR ${CMAKE_CURRENT_BINARY_DIR}/reserved_macros)

# The C++20 library headers, the C library's in both spellings, then the
# POSIX ones (with glibc's <sys/sysmacros.h>: its `major` and `minor` came
# with <sys/types.h> until glibc 2.28). Those this platform lacks are
# skipped (__has_include).
set(tvxgen_macro_std_headers
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
    math.h setjmp.h signal.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
    string.h tgmath.h time.h uchar.h wchar.h wctype.h
    sys/types.h sys/stat.h sys/wait.h unistd.h fcntl.h endian.h sys/sysmacros.h)
# The runtime's public headers: what generated code and plugins include.
file(GLOB tvxgen_macro_runtime_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/veltra/tarvex/*.h
     ${PROJECT_SOURCE_DIR}/veltra/tarvex/io/*.h
     ${PROJECT_SOURCE_DIR}/plugin/*.h)
list(SORT tvxgen_macro_runtime_headers)

set(content "// Every header whose macros tvxgen keeps out of generated names.\n")
string(APPEND content "// Written by tools/tvxgen/reserved_macros.cmake.\n")
foreach(header ${tvxgen_macro_std_headers})
  string(APPEND content "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
endforeach()
foreach(header ${tvxgen_macro_runtime_headers})
  string(APPEND content "#include \"${header}\"\n")
endforeach()
set(TVXGEN_MACRO_HEADERS ${TVXGEN_RESERVED_MACRO_DIR}/macro_headers.h
    CACHE INTERNAL "The header including every header whose macros tvxgen avoids")
file(CONFIGURE OUTPUT ${TVXGEN_MACRO_HEADERS} CONTENT "${content}")

# Runtime headers include generated headers (plugin/plugin.tvx.h), which
# tvxgen writes only once it is built with this table. The scan sees empty
# stand-ins instead: generated headers define nothing but their guards.
set(stub_dir ${TVXGEN_RESERVED_MACRO_DIR}/generated_stubs)
file(GLOB tvxgen_macro_runtime_schemas RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/veltra/tarvex/*.tvx ${PROJECT_SOURCE_DIR}/plugin/*.tvx)
foreach(schema ${tvxgen_macro_runtime_schemas})
  file(CONFIGURE OUTPUT ${stub_dir}/${schema}.h
       CONTENT "// Stand-in for the generated header during the macro scan.\n")
endforeach()

# TVXGEN_MACRO_TABLES_FROM, when set, is the tools/tvxgen/reserved_macros
# folder of another build tree of this source tree, made with the same
# compiler and C library: its tables and lists, already built there, are
# this tree's, and nothing is scanned again (the install test's build with
# shared libraries takes those of the tree it tests). What the scans find
# depends on the compiler and its headers alone, not on the build's flags.
set(TVXGEN_MACRO_TABLES_FROM "" CACHE PATH
    "reserved_macros folder of a build tree whose macro tables this tree's tvxgen takes")
if(TVXGEN_MACRO_TABLES_FROM)
  set(from ${TVXGEN_MACRO_TABLES_FROM})
  set(TVXGEN_RESERVED_MACRO_TABLE ${from}/reserved_macro_table.cc)
  set(TVXGEN_GUARDED_MACRO_TABLE ${from}/guarded_macro_table.cc)
  set(TVXGEN_C_LIBRARY_NAME_TABLE ${from}/c_library_name_table.cc)
  set(TVXGEN_RESERVED_MACRO_LIST ${from}/reserved_macros.txt
      CACHE INTERNAL "The macro names tvxgen avoids, one a line")
  set(TVXGEN_GUARDED_MACRO_LIST ${from}/guarded_macros.txt
      CACHE INTERNAL "The macro names generated code guards itself against, one a line")
  set(TVXGEN_C_LIBRARY_NAME_LIST ${from}/c_library_names.txt
      CACHE INTERNAL "The names the C library declares in the global namespace, one a line")
  set(TVXGEN_MACRO_SCAN_DIR ${from}/scan
      CACHE INTERNAL "Where the build lists the macros of each C library header")
  foreach(file ${TVXGEN_RESERVED_MACRO_TABLE} ${TVXGEN_GUARDED_MACRO_TABLE}
               ${TVXGEN_C_LIBRARY_NAME_TABLE})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "TVXGEN_MACRO_TABLES_FROM: ${file} does not exist; build the "
                          "tree of ${from} first (its target tvxgen_reserved_macros)")
    endif()
  endforeach()
  include(${CMAKE_CURRENT_SOURCE_DIR}/c_library_headers.cmake)
  tvxgen_find_c_library_headers(TVXGEN_C_LIBRARY_HEADERS)
  set(TVXGEN_C_LIBRARY_HEADERS ${TVXGEN_C_LIBRARY_HEADERS}
      CACHE INTERNAL "The C library's public headers, as programs include them")
  add_custom_target(tvxgen_reserved_macros)
  return()
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/macro_scan_step.cmake)
set(TVXGEN_RESERVED_MACRO_TABLE ${TVXGEN_RESERVED_MACRO_DIR}/reserved_macro_table.cc)
set(TVXGEN_RESERVED_MACRO_LIST ${TVXGEN_RESERVED_MACRO_DIR}/reserved_macros.txt
    CACHE INTERNAL "The macro names tvxgen avoids, one a line")
list(TRANSFORM tvxgen_macro_runtime_headers PREPEND ${PROJECT_SOURCE_DIR}/
     OUTPUT_VARIABLE runtime_header_paths)
tvxgen_macro_scan_depfile(scan_depfile ${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp.d)
# The script rewrites the table and the list only when their contents
# change, so that editing a runtime header rebuilds tvxgen (and every
# generated file) only if it adds or removes a macro.
add_custom_command(
  OUTPUT ${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp
  BYPRODUCTS ${TVXGEN_RESERVED_MACRO_TABLE} ${TVXGEN_RESERVED_MACRO_LIST}
  COMMAND ${CMAKE_COMMAND}
          -DCOMPILER=${CMAKE_CXX_COMPILER}
          -DHEADERS=${TVXGEN_MACRO_HEADERS}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DSTUB_DIR=${stub_dir}
          -DTABLE=${TVXGEN_RESERVED_MACRO_TABLE}
          -DLIST=${TVXGEN_RESERVED_MACRO_LIST}
          -DSTAMP=${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_reserved_macros.cmake
  DEPENDS ${TVXGEN_MACRO_HEADERS} ${runtime_header_paths}
          ${CMAKE_CURRENT_SOURCE_DIR}/make_reserved_macros.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/macro_table.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/dependency_file.cmake
  # Every header the preprocessor read, as it lists them: the step runs
  # again when the C or C++ library changes.
  ${scan_depfile}
  COMMENT "Listing the macros of the standard, POSIX and runtime headers"
  VERBATIM)

# The guarded names: one scan per header of the C library, then the
# headers of the reserved names once more, for what optimisation adds.
include(${CMAKE_CURRENT_SOURCE_DIR}/c_library_headers.cmake)
tvxgen_find_c_library_headers(TVXGEN_C_LIBRARY_HEADERS)
set(TVXGEN_C_LIBRARY_HEADERS ${TVXGEN_C_LIBRARY_HEADERS}
    CACHE INTERNAL "The C library's public headers, as programs include them")
set(TVXGEN_MACRO_SCAN_DIR ${TVXGEN_RESERVED_MACRO_DIR}/scan
    CACHE INTERNAL "Where the build lists the macros of each C library header")
set(scans)
foreach(header ${TVXGEN_C_LIBRARY_HEADERS})
  tvxgen_add_macro_scan(${TVXGEN_MACRO_SCAN_DIR}/${header} ${header} "")
  list(APPEND scans ${TVXGEN_MACRO_SCAN_DIR}/${header})
endforeach()
tvxgen_add_macro_scan(${TVXGEN_RESERVED_MACRO_DIR}/reserved_headers ${TVXGEN_MACRO_HEADERS}
                      "${PROJECT_SOURCE_DIR}|${stub_dir}" ${TVXGEN_MACRO_HEADERS}
                      ${runtime_header_paths})
list(APPEND scans ${TVXGEN_RESERVED_MACRO_DIR}/reserved_headers)
set(scan_list ${TVXGEN_RESERVED_MACRO_DIR}/guarded_scans.txt)
list(JOIN scans "\n" scan_text)
file(CONFIGURE OUTPUT ${scan_list} CONTENT "${scan_text}\n")
list(TRANSFORM scans APPEND .names OUTPUT_VARIABLE scan_outputs)

set(TVXGEN_GUARDED_MACRO_TABLE ${TVXGEN_RESERVED_MACRO_DIR}/guarded_macro_table.cc)
set(TVXGEN_GUARDED_MACRO_LIST ${TVXGEN_RESERVED_MACRO_DIR}/guarded_macros.txt
    CACHE INTERNAL "The macro names generated code guards itself against, one a line")
add_custom_command(
  OUTPUT ${TVXGEN_RESERVED_MACRO_DIR}/guarded.stamp
  BYPRODUCTS ${TVXGEN_GUARDED_MACRO_TABLE} ${TVXGEN_GUARDED_MACRO_LIST}
  COMMAND ${CMAKE_COMMAND}
          -DSCANS=${scan_list}
          -DRESERVED=${TVXGEN_RESERVED_MACRO_LIST}
          -DTABLE=${TVXGEN_GUARDED_MACRO_TABLE}
          -DLIST=${TVXGEN_GUARDED_MACRO_LIST}
          -DSTAMP=${TVXGEN_RESERVED_MACRO_DIR}/guarded.stamp
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_guarded_macros.cmake
  DEPENDS ${scan_outputs} ${scan_list} ${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp
          ${CMAKE_CURRENT_SOURCE_DIR}/make_guarded_macros.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/macro_table.cmake
  COMMENT "Listing the C library's macros that generated code guards against"
  VERBATIM)

# The names the C and POSIX headers above declare in the global namespace
# (`stat`, `time`, `tm`): a file without a package puts its classes there,
# beside them, so tvxgen refuses them at the schema's name instead of
# leaving the clash to the compiler (cpp_name_check.cc).
set(c_headers ${tvxgen_macro_std_headers})
list(FILTER c_headers INCLUDE REGEX "\\.h$")
set(content "// The C and POSIX headers whose global names tvxgen keeps classes clear of.\n")
string(APPEND content "// Written by tools/tvxgen/reserved_macros.cmake.\n")
foreach(header ${c_headers})
  string(APPEND content "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
endforeach()
set(TVXGEN_C_NAME_HEADERS ${TVXGEN_RESERVED_MACRO_DIR}/c_name_headers.h)
file(CONFIGURE OUTPUT ${TVXGEN_C_NAME_HEADERS} CONTENT "${content}")
tvxgen_macro_scan_depfile(c_names_depfile ${TVXGEN_RESERVED_MACRO_DIR}/c_names.stamp.d)
set(TVXGEN_C_LIBRARY_NAME_TABLE ${TVXGEN_RESERVED_MACRO_DIR}/c_library_name_table.cc)
set(TVXGEN_C_LIBRARY_NAME_LIST ${TVXGEN_RESERVED_MACRO_DIR}/c_library_names.txt
    CACHE INTERNAL "The names the C library declares in the global namespace, one a line")
add_custom_command(
  OUTPUT ${TVXGEN_RESERVED_MACRO_DIR}/c_names.stamp
  BYPRODUCTS ${TVXGEN_C_LIBRARY_NAME_TABLE} ${TVXGEN_C_LIBRARY_NAME_LIST}
  COMMAND ${CMAKE_COMMAND}
          -DCOMPILER=${CMAKE_CXX_COMPILER}
          -DCOMPILER_ID=${CMAKE_CXX_COMPILER_ID}
          -DHEADERS=${TVXGEN_C_NAME_HEADERS}
          -DTABLE=${TVXGEN_C_LIBRARY_NAME_TABLE}
          -DLIST=${TVXGEN_C_LIBRARY_NAME_LIST}
          -DSTAMP=${TVXGEN_RESERVED_MACRO_DIR}/c_names.stamp
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_c_library_names.cmake
  DEPENDS ${TVXGEN_C_NAME_HEADERS}
          ${CMAKE_CURRENT_SOURCE_DIR}/make_c_library_names.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/macro_table.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/dependency_file.cmake
  ${c_names_depfile}
  COMMENT "Listing the names the C library declares in the global namespace"
  VERBATIM)

add_custom_target(tvxgen_reserved_macros DEPENDS ${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp
                  ${TVXGEN_RESERVED_MACRO_DIR}/guarded.stamp
                  ${TVXGEN_RESERVED_MACRO_DIR}/c_names.stamp)
