# Run at build time (cmake -P) by each tvxgen_cpp_sources() call
# (TvxgenImportCheck.cmake), after tvxgen has written the call's classes and
# its outline of the call's schemas (--outline_out), which is all this step
# knows of what the schemas say: it reads no schema text.
#  - Imports: a generated header includes the header of each file its
#    schema imports, so every import must be a file whose header the
#    runtime has (in the installed package, or in this tree; the descriptor
#    schema's classes are in Tarvex::tarvex) or a schema that a
#    tvxgen_cpp_sources() call of the project generates. An import that is
#    neither would only fail in the compiler (no such file), far from its
#    cause: it is refused here, at the import statement, naming the call,
#    and the call's outputs are removed so that the next build tries again.
#  - Extension numbers: an extension that has the type and number of an
#    extension of a schema another call generates is warned about, at its
#    number, naming the other file and its call: tvxgen refuses such a pair
#    only among the files of one run. The same for C++ symbols: a file with
#    the package and C++ file stem of a schema another call generates
#    (d1/common.tvx, d2/common.tvx) is warned about at its first line, and a
#    top-level type with the full name of one there at the type: both
#    would define the same C++ symbols, which only the linker would say.
#    The other calls' outlines are those their last runs wrote; one older
#    than a schema of its call is left out (that call runs again in this
#    build and checks against this one).
#   CALL  the call's description, written at configure time: _schemas (the
#         schema files), _registered (their registered paths, in the same
#         order), _outputs, _outline (the outline tvxgen writes), _call (the
#         call as written, for messages), _installed_dir (the runtime
#         headers' folder), _list (the file listing, one a line, the
#         registered path of every schema that a call of the project
#         generates) and _calls (the file listing every call's description)
cmake_minimum_required(VERSION 3.25)

# indexes(<out_var> <count>): 0 to <count> - 1, none for 0.
function(indexes out_var count)
  set(list)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(APPEND list ${i})
    endforeach()
  endif()
  set(${out_var} "${list}" PARENT_SCOPE)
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

# read_outline(<prefix> <outline> <schemas> <registered>): the outline's
# files that <registered> names (a call's registered paths; <schemas> holds
# their schema files, in the same order). Sets <prefix>_files to their
# indexes in the outline and, for each index F, <prefix>_F_name (the
# registered path), <prefix>_F_path (the schema file), <prefix>_F_package,
# <prefix>_F_stem (its C++ file stem), <prefix>_F_types and
# <prefix>_F_type_places (its top-level types' full names and their places,
# "line:column", in the same order), <prefix>_F_imports and
# <prefix>_F_extensions (the indexes of its entries), and for each entry I
# <prefix>_F_imports_I_<key> for the keys name, line and column, or
# <prefix>_F_extensions_I_<key> for name, extendee, number, line and column.
# An outline of another version of the format (the "version" key) is not
# misread: read_outline sets <prefix>_version to the version it holds
# ("none" when it has no such key) and <prefix>_files to nothing.
set(_outline_version 1)
function(read_outline prefix outline schemas registered)
  file(READ ${outline} json)
  string(JSON version ERROR_VARIABLE no_version GET "${json}" version)
  if(no_version)
    set(version "none")
  endif()
  set(${prefix}_version "${version}" PARENT_SCOPE)
  if(NOT version STREQUAL _outline_version)
    set(${prefix}_files "" PARENT_SCOPE)
    return()
  endif()
  # Each GET parses the text it is given: the file's object, then each list
  # of it, then each entry, are taken out once and read from there, so that
  # the cost grows with the outline and not with its square.
  string(JSON file_count LENGTH "${json}" files)
  set(files)
  indexes(file_indexes ${file_count})
  foreach(f IN LISTS file_indexes)
    string(JSON file_json GET "${json}" files ${f})
    string(JSON name GET "${file_json}" name)
    list(FIND registered "${name}" at)
    if(at LESS 0)
      continue()
    endif()
    list(GET schemas ${at} path)
    list(APPEND files ${f})
    set(${prefix}_${f}_name "${name}" PARENT_SCOPE)
    set(${prefix}_${f}_path "${path}" PARENT_SCOPE)
    # An outline an older tvxgen wrote has no package, stem or types: its
    # files are then not checked for C++ symbols (their calls run again
    # with the new tvxgen anyway).
    string(JSON stem ERROR_VARIABLE no_stem GET "${file_json}" stem)
    string(JSON package ERROR_VARIABLE no_package GET "${file_json}" package)
    if(no_stem OR no_package)
      set(stem "")
      set(package "")
    endif()
    set(${prefix}_${f}_stem "${stem}" PARENT_SCOPE)
    set(${prefix}_${f}_package "${package}" PARENT_SCOPE)
    # Lists of plain strings that hold no quote or backslash (full names,
    # places): each string of the list's text is one entry, read in one pass.
    foreach(list types type_places)
      set(entries)
      string(JSON list_json ERROR_VARIABLE no_list GET "${file_json}" ${list})
      if(NOT no_list)
        string(REGEX MATCHALL "\"[^\"]*\"" entries "${list_json}")
        list(TRANSFORM entries REPLACE "^\"(.*)\"$" "\\1")
      endif()
      set(${prefix}_${f}_${list} "${entries}" PARENT_SCOPE)
    endforeach()
    foreach(kind imports extensions)
      set(keys name line column)
      if(kind STREQUAL "extensions")
        set(keys name extendee number line column)
      endif()
      string(JSON list_json GET "${file_json}" ${kind})
      string(JSON count LENGTH "${list_json}")
      indexes(entries ${count})
      foreach(i IN LISTS entries)
        string(JSON entry GET "${list_json}" ${i})
        foreach(key IN LISTS keys)
          string(JSON value GET "${entry}" ${key})
          set(${prefix}_${f}_${kind}_${i}_${key} "${value}" PARENT_SCOPE)
        endforeach()
      endforeach()
      set(${prefix}_${f}_${kind} "${entries}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${prefix}_files "${files}" PARENT_SCOPE)
endfunction()

# other_call(<call file>): the lists of another call, in variables named
# after <call file>'s: other_schemas, other_registered, other_outline,
# other_call.
function(other_call call_file)
  include(${call_file})
  set(other_schemas "${_schemas}" PARENT_SCOPE)
  set(other_registered "${_registered}" PARENT_SCOPE)
  set(other_outline "${_outline}" PARENT_SCOPE)
  set(other_call "${_call}" PARENT_SCOPE)
endfunction()

include(${CALL})
if(NOT EXISTS ${_outline})
  message(FATAL_ERROR "${_call}: tvxgen wrote no outline of the schemas (${_outline})")
endif()
read_outline(this ${_outline} "${_schemas}" "${_registered}")
if(NOT this_version STREQUAL _outline_version)
  message(FATAL_ERROR "${_call}: ${_outline} is an outline of format version ${this_version}, "
                      "but this check reads version ${_outline_version}: tvxgen and the CMake "
                      "files of tvxgen_cpp_sources() come from different versions of Tarvex")
endif()

# Imports.
read_lines(generated ${_list})
set(refused FALSE)
foreach(f IN LISTS this_files)
  foreach(i IN LISTS this_${f}_imports)
    set(import "${this_${f}_imports_${i}_name}")
    if(EXISTS ${_installed_dir}/${import}.h OR import IN_LIST generated)
      continue()
    endif()
    set(place "${this_${f}_path}:${this_${f}_imports_${i}_line}:${this_${f}_imports_${i}_column}")
    message(NOTICE "${place}: \"${import}\" is imported, but no "
                   "tvxgen_cpp_sources() call generates its classes: name it in ${_call} or in "
                   "another call")
    set(refused TRUE)
  endforeach()
endforeach()
if(refused)
  file(REMOVE ${_outputs})
  message(FATAL_ERROR "${_call}: imports without classes (above)")
endif()

# What the other calls' files hold, each by its key: every extension by its
# type and number, every file by its package and C++ stem, every top-level
# type by its full name. The first holder of a key is the one named.
set(call_files)
if(EXISTS ${_calls})
  read_lines(call_files ${_calls})
endif()
foreach(call_file IN LISTS call_files)
  if(call_file STREQUAL CALL OR NOT EXISTS ${call_file})
    continue()
  endif()
  other_call(${call_file})
  if(NOT EXISTS ${other_outline})
    continue()
  endif()
  set(stale FALSE)
  foreach(schema IN LISTS other_schemas)
    if(EXISTS ${schema} AND ${schema} IS_NEWER_THAN ${other_outline}
       AND NOT ${other_outline} IS_NEWER_THAN ${schema})
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    continue()
  endif()
  # One of another version was written by another tvxgen before: that call
  # runs again in this build, as a stale one does.
  read_outline(other ${other_outline} "${other_schemas}" "${other_registered}")
  foreach(f IN LISTS other_files)
    # A file this call names too is checked with the call's other files by
    # tvxgen.
    if(other_${f}_name IN_LIST _registered)
      continue()
    endif()
    foreach(i IN LISTS other_${f}_extensions)
      set(entry other_${f}_extensions_${i})
      string(MD5 key "${${entry}_extendee} ${${entry}_number}")
      if(NOT DEFINED holder_${key})
        string(CONCAT holder_${key} "extension \"${${entry}_name}\" of "
               "${other_${f}_path}:${${entry}_line}:${${entry}_column}, which ${other_call} "
               "generates,")
      endif()
    endforeach()
    string(MD5 key "${other_${f}_package}\n${other_${f}_stem}")
    if(NOT other_${f}_stem STREQUAL "" AND NOT DEFINED stem_holder_${key})
      set(stem_holder_${key} "${other_${f}_path}, which ${other_call} generates,")
    endif()
    foreach(name place IN ZIP_LISTS other_${f}_types other_${f}_type_places)
      string(MD5 key "${name}")
      if(NOT DEFINED type_holder_${key})
        set(type_holder_${key} "${other_${f}_path}:${place}, which ${other_call} generates")
      endif()
    endforeach()
  endforeach()
endforeach()
set(consequence "a program linking the C++ classes of both files fails to link")
foreach(f IN LISTS this_files)
  set(package "${this_${f}_package}")
  set(in_package "no package")
  if(NOT package STREQUAL "")
    set(in_package "package \"${package}\"")
  endif()
  string(MD5 key "${package}\n${this_${f}_stem}")
  if(DEFINED stem_holder_${key})
    message(NOTICE "${this_${f}_path}:1:1: warning: this file and ${stem_holder_${key}} would "
                   "both define the C++ symbols of the file stem \"${this_${f}_stem}\" in "
                   "${in_package}: ${consequence}, so rename one of them (the stem is the file "
                   "name without the folder, \".tvx\", \"_\", \"-\" and \".\") or put it in "
                   "another package")
  endif()
  foreach(name place IN ZIP_LISTS this_${f}_types this_${f}_type_places)
    string(MD5 key "${name}")
    if(DEFINED type_holder_${key})
      message(NOTICE "${this_${f}_path}:${place}: warning: \"${name}\" is defined here and at "
                     "${type_holder_${key}}: ${consequence}, so rename one of them or put it in "
                     "another package")
    endif()
  endforeach()
endforeach()
foreach(f IN LISTS this_files)
  foreach(i IN LISTS this_${f}_extensions)
    set(entry this_${f}_extensions_${i})
    string(MD5 key "${${entry}_extendee} ${${entry}_number}")
    if(DEFINED holder_${key})
      message(NOTICE "${this_${f}_path}:${${entry}_line}:${${entry}_column}: warning: extension "
                     "\"${${entry}_name}\" of \"${${entry}_extendee}\" has number "
                     "${${entry}_number}, as ${holder_${key}} has: a program linking the C++ "
                     "classes of both files aborts at start-up, so give one of them another "
                     "number")
    endif()
  endforeach()
endforeach()
# The outline's time is this run's, even where its text was left as it was:
# the other calls' checks read it as up to date.
file(TOUCH_NOCREATE ${_outline})
