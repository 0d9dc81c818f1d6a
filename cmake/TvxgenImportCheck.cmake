# The checks tvxgen_cpp_sources() makes of each call once tvxgen has run,
# shared by the installed package (TarvexConfig.cmake) and this tree's own
# function (tools/tvxgen/). tvxgen writes an outline of the call's schemas
# (--outline_out: their imports and extensions, as its own lexer read them),
# and TvxgenImportCheckStep.cmake reads it:
#  - a call whose schema imports a file that no call of the project names,
#    so that its generated header would include a header nobody writes,
#    fails when the classes are generated, naming the import at its place
#    and the call;
#  - an extension of a call's schema with the number of an extension of the
#    same type in a schema that another call of the project generates
#    (which tvxgen, reading the call's files alone, cannot see) is warned
#    about, naming both files and the number: a program that links the
#    classes of both aborts at start-up.

# tvxgen_import_check(<command_var> <call> <headers_dir>
#                     SCHEMAS <files...> REGISTERED <paths...> OUTPUTS <files...>)
# Records the call for the project's lists and sets <command_var> to the
# command that checks the call after tvxgen has run, <command_var>_OUTLINE
# to the tvxgen flag that writes the outline it reads (and
# <command_var>_BYPRODUCTS to that file), and
# <command_var>_DEPENDS to the files it reads, the project's lists among
# them. SCHEMAS are the call's schema files and REGISTERED their registered
# paths, in the same order. <call> is the call as a message names it; an
# import whose header is found under <headers_dir> (the runtime's headers)
# needs no call.
function(tvxgen_import_check command_var call headers_dir)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SCHEMAS;REGISTERED;OUTPUTS")
  set_property(GLOBAL APPEND PROPERTY TVXGEN_CPP_SCHEMAS ${ARG_REGISTERED})
  get_property(call_count GLOBAL PROPERTY TVXGEN_CPP_CALLS)
  if(NOT call_count)
    set(call_count 0)
    # The lists are complete once the whole project is configured.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tvxgen_write_project_lists)
  endif()
  math(EXPR call_count "${call_count} + 1")
  set_property(GLOBAL PROPERTY TVXGEN_CPP_CALLS ${call_count})
  set(dir ${CMAKE_BINARY_DIR}/tvxgen_cpp_sources)
  set(call_file ${dir}/call_${call_count}.cmake)
  set(outline ${dir}/call_${call_count}.outline.json)
  set_property(GLOBAL APPEND PROPERTY TVXGEN_CPP_CALL_FILES ${call_file})
  _tvxgen_write_if_different(${call_file}
       "set(_schemas [==[${ARG_SCHEMAS}]==])\nset(_registered [==[${ARG_REGISTERED}]==])\n"
       "set(_outputs [==[${ARG_OUTPUTS}]==])\nset(_outline [==[${outline}]==])\n"
       "set(_call [==[${call}]==])\nset(_installed_dir [==[${headers_dir}]==])\n"
       "set(_list [==[${dir}/schemas.txt]==])\nset(_calls [==[${dir}/calls.txt]==])\n")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TvxgenImportCheckStep.cmake)
  set(${command_var} ${CMAKE_COMMAND} -DCALL=${call_file} -P ${script} PARENT_SCOPE)
  set(${command_var}_OUTLINE --outline_out=${outline} PARENT_SCOPE)
  set(${command_var}_BYPRODUCTS ${outline} PARENT_SCOPE)
  # The project's list of schemas too: when a call that generated an import
  # goes, the check of every other call runs again. (A call that comes is
  # checked against the others when it runs; one that goes takes no
  # extension number from another.)
  set(${command_var}_DEPENDS ${call_file} ${script} ${dir}/schemas.txt PARENT_SCOPE)
endfunction()

# tvxgen_check_schema_files(<call> <folder> <schemas...>): fails the
# configure when a schema file of the call, a path relative to <folder>,
# does not exist or is a folder, naming each such file and <folder>, so that
# a misspelt name is found here and not by the build (which would only say
# that it has no rule to make it). A file that a custom command of this
# folder generates (GENERATED) is made by the build and passes.
function(tvxgen_check_schema_files call folder)
  set(problems)
  foreach(schema IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH schema BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(generated ${path} GENERATED)
    if(generated)
      continue()
    endif()
    if(IS_DIRECTORY ${path})
      list(APPEND problems "\"${schema}\" is a folder, not a schema file")
    elseif(NOT EXISTS ${path})
      list(APPEND problems "no schema file \"${schema}\"")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "; " problems)
    message(FATAL_ERROR "${call}: ${problems} in ${folder}")
  endif()
endfunction()

# Writes the concatenated texts to <file>, leaving it untouched when it
# already holds them, so that nothing depending on it runs again.
function(_tvxgen_write_if_different file)
  list(JOIN ARGN "" text)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

# Writes the registered path of every schema a tvxgen_cpp_sources() call of
# the project names, and the file describing each call, one a line, for
# the checks.
function(_tvxgen_write_project_lists)
  get_property(schemas GLOBAL PROPERTY TVXGEN_CPP_SCHEMAS)
  list(REMOVE_DUPLICATES schemas)
  list(JOIN schemas "\n" text)
  _tvxgen_write_if_different(${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt "${text}\n")
  get_property(calls GLOBAL PROPERTY TVXGEN_CPP_CALL_FILES)
  list(JOIN calls "\n" text)
  _tvxgen_write_if_different(${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/calls.txt "${text}\n")
endfunction()
