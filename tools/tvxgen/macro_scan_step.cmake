# tvxgen_add_macro_scan(<out> <header> <includes> [<depends>...]): adds the
# build step that lists the macros of <header> (a name as `#include <...>`
# spells it, or a path) with this project's compiler, into <out>.names and
# <out>.optimized (scan_header_macros.cmake). <includes> names -I folders,
# separated by '|'. The step runs again when its scripts or <depends>
# change, and, through the dependency file the scan writes (<out>.d), when
# the header or any file it includes changes: a C library upgraded between
# two builds is scanned anew.
set(TVXGEN_MACRO_SCAN_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/scan_header_macros.cmake
    ${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)

function(tvxgen_add_macro_scan out header includes)
  add_custom_command(
    OUTPUT ${out}.names ${out}.optimized
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DHEADER=${header}
            -DINCLUDES=${includes} -DOUT=${out}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scan_header_macros.cmake
    DEPENDS ${TVXGEN_MACRO_SCAN_SCRIPTS} ${ARGN}
    DEPFILE ${out}.d
    COMMENT "Listing the macros of <${header}>"
    VERBATIM)
endfunction()
