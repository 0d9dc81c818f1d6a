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

# Sets <out_var> to ":<line>:<column>", the place of the file name in the
# statement `import "<import>";` of the schema text <text> (as tvxgen gives
# places: counted from 1, a column in bytes), or to "" when no import
# statement names it. Comments and string literals are skipped as the
# schema language reads them, so a mention of the name elsewhere is no
# import.
function(_tvxgen_import_place out_var text import)
  # Stand-in bytes, each as long as what it stands for, so that places
  # stay where they were. The list splits at ";", and "[", "]" and "\"
  # change where. And every pattern below repeats a single character class
  # only: CMake's regular expressions recurse once for each repetition of
  # anything longer, which a long comment or string would take past the
  # stack, so comment marks and escapes get bytes of their own first.
  string(ASCII 2 semicolon)
  string(ASCII 3 open)
  string(ASCII 4 close)
  string(ASCII 5 backslash)
  string(ASCII 6 closing)
  string(ASCII 7 opening)
  string(ASCII 8 escape)
  string(ASCII 14 escaped_quote)
  string(ASCII 15 escaped_apostrophe)
  foreach(name text import)
    string(REPLACE ";" "${semicolon}" ${name} "${${name}}")
    string(REPLACE "[" "${open}" ${name} "${${name}}")
    string(REPLACE "]" "${close}" ${name} "${${name}}")
    string(REPLACE "\\\\" "${escape}${escape}" ${name} "${${name}}")
    string(REPLACE "\\\"" "${escape}${escaped_quote}" ${name} "${${name}}")
    string(REPLACE "\\'" "${escape}${escaped_apostrophe}" ${name} "${${name}}")
    string(REPLACE "\\" "${backslash}" ${name} "${${name}}")
    string(REPLACE "/*" "${opening}${opening}" ${name} "${${name}}")
    string(REPLACE "*/" "${closing}${closing}" ${name} "${${name}}")
  endforeach()
  string(ASCII 11 vt)
  string(ASCII 12 ff)
  set(blank " \t\r${ff}${vt}")
  # One token a match: a comment, a string literal, a word, a line break,
  # blanks, or a run of anything else.
  string(REGEX MATCHALL
         "//[^\n]*|${opening}${opening}[^${closing}]*${closing}${closing}|\"[^\"\n]*\"|'[^'\n]*'|[A-Za-z_][A-Za-z0-9_]*|\n|[${blank}]+|[^A-Za-z_${blank}\n\"'/${opening}]+|."
         tokens "${text}")
  # Each string literal that spells the name is the name of an import when
  # the tokens before it, comments and blanks aside, are "import" and
  # perhaps "public" or "weak".
  list(LENGTH tokens count)
  set(from 0)
  while(from LESS count)
    list(SUBLIST tokens ${from} -1 rest)
    list(FIND rest "\"${import}\"" found)
    if(found LESS 0)
      break()
    endif()
    math(EXPR at "${from} + ${found}")
    math(EXPR from "${at} + 1")
    set(back ${at})
    set(expect "import|public|weak")
    while(back GREATER 0)
      math(EXPR back "${back} - 1")
      list(GET tokens ${back} token)
      if(token MATCHES "^(//|${opening}|[${blank}\n])")
        continue()
      endif()
      if(NOT token MATCHES "^(${expect})$")
        break()
      endif()
      if(token STREQUAL "import")
        # The place: line breaks before the name, and the bytes since the
        # last of them.
        list(SUBLIST tokens 0 ${at} before)
        list(JOIN before "" before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks line)
        math(EXPR line "${line} + 1")
        string(FIND "${before}" "\n" last_break REVERSE)
        string(LENGTH "${before}" length)
        math(EXPR column "${length} - ${last_break}")
        set(${out_var} ":${line}:${column}" PARENT_SCOPE)
        return()
      endif()
      set(expect "import")
    endwhile()
  endwhile()
  set(${out_var} "" PARENT_SCOPE)
endfunction()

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
    file(READ ${schema} text)
    _tvxgen_import_place(place "${text}" "${import}")
    message(NOTICE "${schema}${place}: \"${import}\" is imported, but no tvxgen_cpp_sources() "
                   "call generates its classes: name it in ${_call} or in another call")
    set(refused TRUE)
  endforeach()
endforeach()
if(refused)
  file(REMOVE ${_outputs})
  message(FATAL_ERROR "${_call}: imports without classes (above)")
endif()
