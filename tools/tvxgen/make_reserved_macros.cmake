# Run by reserved_macros.cmake at build time (cmake -P): lists the macros
# that HEADERS define as COMPILER's preprocessor sees them, in standard
# C++20 and in the GNU dialect (include roots SOURCE_DIR and STUB_DIR), and
# writes
#   TABLE  the C++ source of tvxgen's sorted table (reserved_macros.h),
#   LIST   the names, one a line, a function-like macro as "NAME()",
# each only when its content changes, then touches STAMP, and writes
# STAMP.d, naming every file the preprocessor included, so that the step
# runs again when one of them changes (the C or C++ library upgraded). Only
# names a schema may use are kept: an ASCII letter or '_', then letters,
# digits and '_'.
cmake_minimum_required(VERSION 3.25)
# The compiler in the C locale, whatever the build's language.
set(ENV{LC_ALL} C)
set(names)
set(dependency_files)
foreach(dialect c++20 gnu++20)
  set(defines ${STAMP}.${dialect}.txt)
  list(APPEND dependency_files ${STAMP}.${dialect}.d)
  execute_process(
    COMMAND ${COMPILER} -std=${dialect} -dM -E -x c++ -I ${SOURCE_DIR} -I ${STUB_DIR}
            -MD -MF ${STAMP}.${dialect}.d -MT ${STAMP} ${HEADERS}
    OUTPUT_FILE ${defines}
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the macros of ${HEADERS} (-std=${dialect}) failed:\n${errors}")
  endif()
  file(STRINGS ${defines} lines REGEX "^#define ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)(\\(|[ ]|$)")
      list(APPEND names ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_2 STREQUAL "(")
        set(function_like_${CMAKE_MATCH_1} TRUE)
      endif()
    endif()
  endforeach()
  file(REMOVE ${defines})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "No macros found in ${HEADERS}")
endif()

set(list_text "")
foreach(name IN LISTS names)
  if(function_like_${name})
    string(APPEND list_text "${name}()\n")
  else()
    string(APPEND list_text "${name}\n")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/macro_table.cmake)
write_macro_table(${TABLE} ReservedMacroNames "The macro names tvxgen keeps out of generated code"
                  ${names})
write_if_different(${LIST} "${list_text}")
include(${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)
merge_dependency_files(${STAMP}.d ${STAMP} "" ${dependency_files})
file(TOUCH ${STAMP})
