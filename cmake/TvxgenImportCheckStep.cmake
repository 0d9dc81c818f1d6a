# Run at build time (cmake -P) by each tvxgen_cpp_sources() call
# (TvxgenImportCheck.cmake), after tvxgen has written the call's classes: a
# generated header includes the header of each file its schema imports, so
# every such include must be a header of the runtime (of the installed
# package, or of this tree; the descriptor schema's classes are in
# Tarvex::tarvex) or of a schema that a tvxgen_cpp_sources() call of the
# project generates. An import that is
# neither would only fail in the compiler (no such file), far from its
# cause: it is refused here, at the import in the schema, naming the call,
# and the call's outputs are removed so that the next build tries again.
#   CALL  the call's description, written at configure time: _schemas (the
#         schema files), _headers (their generated headers, in the same
#         order), _outputs, _call (the call as written, for messages),
#         _installed_dir (the runtime headers' folder) and _list (the file
#         listing, one a line, the registered path of every schema that a
#         call of the project generates)
cmake_minimum_required(VERSION 3.25)
include(${CALL})
file(STRINGS ${_list} generated)
set(refused FALSE)
foreach(schema header IN ZIP_LISTS _schemas _headers)
  file(STRINGS ${header} includes REGEX "^#include \"[^\"]+\"$")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\"$" "\\1" include "${include}")
    string(REGEX REPLACE "\\.h$" "" import "${include}")
    if(EXISTS ${_installed_dir}/${include} OR import IN_LIST generated)
      continue()
    endif()
    # The place of the import statement, as tvxgen gives places: line and
    # column, counted from 1.
    set(place "")
    file(READ ${schema} text)
    string(FIND "${text}" "\"${import}\"" offset)
    if(offset GREATER_EQUAL 0)
      string(SUBSTRING "${text}" 0 ${offset} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks line)
      math(EXPR line "${line} + 1")
      string(FIND "${before}" "\n" last_break REVERSE)
      math(EXPR column "${offset} - ${last_break}")
      set(place ":${line}:${column}")
    endif()
    message(NOTICE "${schema}${place}: \"${import}\" is imported, but no tvxgen_cpp_sources() "
                   "call generates its classes: name it in ${_call} or in another call")
    set(refused TRUE)
  endforeach()
endforeach()
if(refused)
  file(REMOVE ${_outputs})
  message(FATAL_ERROR "${_call}: imports without classes (above)")
endif()
