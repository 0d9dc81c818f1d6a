# The macro names generated code cannot use as names, derived from the
# compiler at build time. A schema name that some header defines as a macro
# (`BIG_ENDIAN` from <endian.h>, `FD_ZERO` from <sys/select.h>, the runtime's
# `TVX_PREDICT_TRUE`) breaks the generated C++ of a program that includes
# that header first, so tvxgen gives it the `_` suffix C++ keywords get. The
# headers are every C++20 library header and C header this compiler has, the
# common POSIX headers and the runtime's public headers; the compiler's
# preprocessor lists what they define (`-dM -E`), in standard C++ and in the
# GNU dialect (which adds `linux`, `unix`, ...), and
# make_reserved_macros.cmake turns the names into a sorted table that
# tvxgen_lib (so both tvxgen stages) is built with.
#
# Sets TVXGEN_MACRO_HEADERS (the header including them all, for tests that
# include them before generated code), TVXGEN_RESERVED_MACRO_TABLE (the
# generated C++ source) and TVXGEN_RESERVED_MACRO_LIST (one name a line,
# function-like macros written "NAME()").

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

set(TVXGEN_RESERVED_MACRO_TABLE ${TVXGEN_RESERVED_MACRO_DIR}/reserved_macro_table.cc)
set(TVXGEN_RESERVED_MACRO_LIST ${TVXGEN_RESERVED_MACRO_DIR}/reserved_macros.txt
    CACHE INTERNAL "The macro names tvxgen avoids, one a line")
list(TRANSFORM tvxgen_macro_runtime_headers PREPEND ${PROJECT_SOURCE_DIR}/
     OUTPUT_VARIABLE runtime_header_paths)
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
  COMMENT "Listing the macros of the standard, POSIX and runtime headers"
  VERBATIM)
add_custom_target(tvxgen_reserved_macros DEPENDS ${TVXGEN_RESERVED_MACRO_DIR}/scan.stamp)
