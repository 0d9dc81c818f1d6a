# Builds the project beside this file, whose one step lists the macros of
# <scanned.h>, which includes <scanned/inner.h>; then changes the inner
# header and builds again: the step must run again and see the new macro,
# and a build with nothing changed must not run it. Then the same in a
# build folder whose path has a "$", which Ninja cannot be given as a
# dependency file's path: there nothing changed must still run nothing, and
# the scan goes without its dependency file, as the configure says; and
# over headers in a folder whose path has a "$" (as a source folder's may)
# nothing changed runs nothing either. The first configure runs in German
# (LANG=de_DE.UTF-8), the second in C: the C library's headers found must be
# the same (where the compiler has no German, both configures see English).
# Run with cmake -P:
#   -DTVXGEN_DIR=<tools/tvxgen> -DWORK_DIR=<scratch folder>
#   -DGENERATOR=<CMake generator> -DMAKE_PROGRAM=<its build program>
#   -DCOMPILER=<C++ compiler>
cmake_minimum_required(VERSION 3.25)

# build(<name>): builds, leaving the build's output in <name>, failing on
# a failed build.
function(build name)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the build failed:\n${output}")
  endif()
  set(${name} "${output}" PARENT_SCOPE)
endfunction()
# expect_names(<present> <absent>): what the scan listed.
function(expect_names present absent)
  file(STRINGS ${build}/scanned.h.names names)
  foreach(name IN LISTS present)
    if(NOT name IN_LIST names)
      message(FATAL_ERROR "the scan lists no ${name}: ${names}")
    endif()
  endforeach()
  foreach(name IN LISTS absent)
    if(name IN_LIST names)
      message(FATAL_ERROR "the scan still lists ${name}")
    endif()
  endforeach()
endfunction()

# scan_project(<build> <environment...>): configures the project in <build>
# in the environment given (cmake -E env arguments), over a fresh include
# folder, builds it once and once more with nothing changed. Leaves the
# configure's output in `configured`.
function(scan_project build)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(WRITE ${include_dir}/scanned.h "#include <scanned/inner.h>\n#define SCANNED_OUTER 1\n")
  file(WRITE ${include_dir}/scanned/inner.h "#define SCANNED_INNER_BEFORE 1\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
            ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_FUNCTION_LIST_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${COMPILER}
            -DTVXGEN_DIR=${TVXGEN_DIR} -DINCLUDE_DIR=${include_dir}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the scan project failed:\n${output}")
  endif()
  set(configured "${output}" PARENT_SCOPE)
  build(first)
  if(NOT first MATCHES "Listing the macros of")
    message(FATAL_ERROR "the first build did not scan:\n${first}")
  endif()
  expect_names("SCANNED_OUTER;SCANNED_INNER_BEFORE" "")
  build(unchanged)
  if(unchanged MATCHES "Listing the macros of")
    message(FATAL_ERROR "a build with nothing changed scanned again in ${build}:\n${unchanged}")
  endif()
endfunction()

set(include_dir ${WORK_DIR}/include)
set(build ${WORK_DIR}/build)
scan_project(${build} --unset=LC_ALL --unset=LANGUAGE LANG=de_DE.UTF-8)
file(READ ${build}/c_library_headers.txt headers_in_german)
# A file time one second later than the scan's, whatever the resolution of
# the file system's times.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${include_dir}/scanned/inner.h "#define SCANNED_INNER_AFTER 1\n")
build(changed)
if(NOT changed MATCHES "Listing the macros of")
  message(FATAL_ERROR "changing an included header did not scan again:\n${changed}")
endif()
expect_names("SCANNED_OUTER;SCANNED_INNER_AFTER" "SCANNED_INNER_BEFORE")

set(build "${WORK_DIR}/build$dir")
scan_project("${build}" LC_ALL=C)
file(READ ${build}/c_library_headers.txt headers_in_c)
if(NOT headers_in_german STREQUAL headers_in_c)
  message(FATAL_ERROR "the C library's headers found in German:\n${headers_in_german}\n"
                      "differ from those found in C:\n${headers_in_c}")
endif()
if(GENERATOR MATCHES "Ninja" AND NOT configured MATCHES "The build folder's path has a \"\\$\"")
  message(FATAL_ERROR "the configure in ${build} did not say the scans go without their "
                      "dependency files:\n${configured}")
endif()

# Headers in a folder whose path has a "$", as a source folder's may be:
# the scan reads them, and a build with nothing changed runs nothing.
set(include_dir "${WORK_DIR}/include$dir")
scan_project(${WORK_DIR}/build LC_ALL=C)
file(REMOVE_RECURSE ${WORK_DIR})
