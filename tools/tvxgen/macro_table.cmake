# write_macro_table(<table> <function> <what> <names...>): writes <table>,
# the C++ source of a sorted table of tvxgen (reserved_macros.h) whose
# function <function>() returns the names, each only when its content
# changes, so that tvxgen and the generated files are rebuilt only when a
# header adds or removes a macro. <what> says in the file's first line what
# the names are. Included by the scripts that run at build time, with
# read_lines() and write_if_different() below.
function(write_macro_table table function what)
  set(names ${ARGN})
  list(LENGTH names count)
  list(TRANSFORM names REPLACE "(.+)" "    \"\\1\",\n")
  list(JOIN names "" entries)
  set(text "// ${what}, ${count} of them.\n")
  string(APPEND text "// Generated at build time by tools/tvxgen/; do not edit.\n")
  string(APPEND text "#include \"tools/tvxgen/reserved_macros.h\"\n\n")
  string(APPEND text "#include <algorithm>\n#include <iterator>\n\n")
  string(APPEND text "namespace tvxgen {\n\nnamespace {\n\n")
  string(APPEND text "constexpr std::string_view kNames[] = {\n")
  string(APPEND text "${entries}};\n\n")
  string(APPEND text "static_assert(std::is_sorted(std::begin(kNames), std::end(kNames)));\n\n")
  string(APPEND text "}  // namespace\n\n")
  string(APPEND text "std::span<const std::string_view> ${function}() { return kNames; }\n\n")
  string(APPEND text "}  // namespace tvxgen\n")
  write_if_different(${table} "${text}")
endfunction()

# Writes <path> with <text> only when its content differs.
function(write_if_different path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# read_lines(<out_var> <file>): the lines of <file>, each byte as it is
# (file(STRINGS) keeps runs of ASCII only, so it would cut a path at a
# non-ASCII letter), a ";" kept inside its line; a last empty line is none.
function(read_lines out_var file)
  file(READ ${file} text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
