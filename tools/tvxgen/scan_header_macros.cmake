# Run at build time (cmake -P), once per header: lists the macros that
# COMPILER's preprocessor sees after `#include <HEADER>` alone, in standard
# C++20 and in the GNU dialect, each without and with optimisation (the C
# library defines some names, `htons` among them, as macros only under
# __OPTIMIZE__). Writes OUT.names, the names of every configuration that
# preprocesses, sorted, and OUT.optimized, those only the optimised ones
# define. A header that preprocesses in no configuration leaves both files
# empty: it is skipped, not an error. INCLUDES names -I folders, separated
# by '|'. Writes OUT.d too, naming every file any configuration included,
# so that the step runs again when the header or one it includes changes
# (the C library upgraded).
cmake_minimum_required(VERSION 3.25)
# The compiler in the C locale, whatever the build's language.
set(ENV{LC_ALL} C)
set(probe ${OUT}.cc)
file(WRITE ${probe} "#include <${HEADER}>\n")
set(include_flags)
string(REPLACE "|" ";" includes "${INCLUDES}")
foreach(dir IN LISTS includes)
  list(APPEND include_flags -I ${dir})
endforeach()

set(all)
set(optimized)
set(dependency_files)
foreach(dialect c++20 gnu++20)
  set(plain)
  foreach(level -O0 -O2)
    set(dependencies ${OUT}.${dialect}${level}.d)
    list(APPEND dependency_files ${dependencies})
    execute_process(
      COMMAND ${COMPILER} -std=${dialect} ${level} -dM -E -x c++ ${include_flags}
              -MD -MF ${dependencies} -MT ${OUT}.names ${probe}
      OUTPUT_VARIABLE defines
      ERROR_QUIET
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      continue()
    endif()
    string(REGEX MATCHALL "#define [A-Za-z_][A-Za-z0-9_]*" names "${defines}")
    list(TRANSFORM names REPLACE "^#define " "")
    list(APPEND all ${names})
    if(level STREQUAL "-O0")
      set(plain ${names})
    elseif(plain)
      list(REMOVE_ITEM names ${plain})
      list(APPEND optimized ${names})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES all)
list(SORT all)
list(REMOVE_DUPLICATES optimized)
list(SORT optimized)
list(JOIN all "\n" all_text)
list(JOIN optimized "\n" optimized_text)
file(WRITE ${OUT}.names "${all_text}")
file(WRITE ${OUT}.optimized "${optimized_text}")
include(${CMAKE_CURRENT_LIST_DIR}/dependency_file.cmake)
merge_dependency_files(${OUT}.d ${OUT}.names ${probe} ${dependency_files})
file(REMOVE ${probe})
