# tvxgen_add_macro_scan(<out> <header> <includes> [<depends>...]): adds the
# build step that lists the macros of <header> (a name as `#include <...>`
# spells it, or a path) with this project's compiler, into <out>.names and
# <out>.optimized (scan_header_macros.cmake). <includes> names -I folders,
# separated by '|'. The step runs again when its scripts or <depends>
# change, and, through the dependency file the scan writes (<out>.d), when
# the header or any file it includes changes: a C library upgraded between
# two builds is scanned anew (not in a build folder whose path has a "$":
# tvxgen_macro_scan_depfile below).
set(TVXGEN_MACRO_SCAN_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/scan_header_macros.cmake
    ${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)

# Sets <out_var> to the DEPFILE arguments of add_custom_command for the
# dependency file <depfile>, or to nothing. CMake (3.25) writes a custom
# command's dependency file into build.ninja as a path in the top build
# folder with a "$" left unescaped, so that in a folder whose path has one
# Ninja looks for another file, never finds it and runs the step on every
# build. There the scans go without their dependency files (and run again
# when their scripts or named inputs change, not when a header they read
# does), which the configure says once.
function(tvxgen_macro_scan_depfile out_var depfile)
  if(CMAKE_GENERATOR MATCHES "Ninja" AND CMAKE_BINARY_DIR MATCHES "[$]")
    get_property(said GLOBAL PROPERTY TVXGEN_MACRO_SCAN_DEPFILE_SAID)
    if(NOT said)
      set_property(GLOBAL PROPERTY TVXGEN_MACRO_SCAN_DEPFILE_SAID TRUE)
      message(STATUS "The build folder's path has a \"$\", which Ninja would misread in a "
                     "dependency file's path: the macro scans run without one, and a changed "
                     "system header is scanned again only in a new build folder")
    endif()
    set(${out_var} "" PARENT_SCOPE)
  else()
    set(${out_var} DEPFILE ${depfile} PARENT_SCOPE)
  endif()
endfunction()

function(tvxgen_add_macro_scan out header includes)
  tvxgen_macro_scan_depfile(depfile ${out}.d)
  add_custom_command(
    OUTPUT ${out}.names ${out}.optimized
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DHEADER=${header}
            -DINCLUDES=${includes} -DOUT=${out}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scan_header_macros.cmake
    DEPENDS ${TVXGEN_MACRO_SCAN_SCRIPTS} ${ARGN}
    ${depfile}
    COMMENT "Listing the macros of <${header}>"
    VERBATIM)
endfunction()
