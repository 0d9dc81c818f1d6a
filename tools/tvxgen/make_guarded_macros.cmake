# Run by reserved_macros.cmake at build time (cmake -P): gathers the names
# scan_header_macros.cmake found in the headers it scanned (SCANS, a file
# naming one of its outputs a line, without ".names"), leaves out those
# of RESERVED (tvxgen's reserved macro list, a function-like macro written
# "NAME()"), and writes
#   TABLE  the C++ source of tvxgen's sorted table of the names generated
#          code guards itself against (GuardedMacroNames(), reserved_macros.h),
#   LIST   the names, one a line,
# each only when its content changes, then touches STAMP.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/macro_table.cmake)
# The scans' paths are the build folder's, whatever letters it has.
read_lines(scans ${SCANS})
set(names)
foreach(scan IN LISTS scans)
  file(STRINGS ${scan}.names found)
  list(APPEND names ${found})
endforeach()
list(REMOVE_DUPLICATES names)
file(STRINGS ${RESERVED} reserved)
list(TRANSFORM reserved REPLACE "\\(\\)$" "")
list(REMOVE_ITEM names ${reserved})
list(SORT names)

write_macro_table(${TABLE} GuardedMacroNames
                  "The macro names generated code undefines for its own text" ${names})
list(JOIN names "\n" list_text)
write_if_different(${LIST} "${list_text}\n")
file(TOUCH ${STAMP})
