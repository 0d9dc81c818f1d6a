# The import check of tvxgen_cpp_sources(), shared by the installed package
# (TarvexConfig.cmake) and this tree's own function (tools/tvxgen/): a call
# whose schema imports a file that no call of the project names, so that
# its generated header would include a header nobody writes, fails when the
# classes are generated, naming the import at its place and the call
# (TvxgenImportCheckStep.cmake runs after tvxgen).

# tvxgen_import_check(<command_var> <call> <headers_dir>
#                     SCHEMAS <files...> REGISTERED <paths...> HEADERS <files...>
#                     OUTPUTS <files...>)
# Records the call's registered paths for the project's list and sets
# <command_var> to the command that checks the call's generated HEADERS (one
# per schema, in order) and <command_var>_DEPENDS to the files it reads, the
# project's list among them.
# <call> is the call as a message names it; an include found under
# <headers_dir> (the runtime's headers) needs no call.
function(tvxgen_import_check command_var call headers_dir)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SCHEMAS;REGISTERED;HEADERS;OUTPUTS")
  set_property(GLOBAL APPEND PROPERTY TVXGEN_CPP_SCHEMAS ${ARG_REGISTERED})
  get_property(call_count GLOBAL PROPERTY TVXGEN_CPP_CALLS)
  if(NOT call_count)
    set(call_count 0)
    # The list is complete once the whole project is configured.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tvxgen_write_schema_list)
  endif()
  math(EXPR call_count "${call_count} + 1")
  set_property(GLOBAL PROPERTY TVXGEN_CPP_CALLS ${call_count})
  set(call_file ${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/call_${call_count}.cmake)
  _tvxgen_write_if_different(${call_file}
       "set(_schemas [==[${ARG_SCHEMAS}]==])\nset(_headers [==[${ARG_HEADERS}]==])\n"
       "set(_outputs [==[${ARG_OUTPUTS}]==])\nset(_call [==[${call}]==])\n"
       "set(_installed_dir [==[${headers_dir}]==])\n"
       "set(_list [==[${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt]==])\n")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TvxgenImportCheckStep.cmake)
  set(${command_var} ${CMAKE_COMMAND} -DCALL=${call_file} -P ${script} PARENT_SCOPE)
  # The project's list too: when a call that generated an import goes, the
  # check of every other call runs again.
  set(${command_var}_DEPENDS ${call_file} ${script}
      ${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt PARENT_SCOPE)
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
# the project names, one a line, for the import checks.
function(_tvxgen_write_schema_list)
  get_property(schemas GLOBAL PROPERTY TVXGEN_CPP_SCHEMAS)
  list(REMOVE_DUPLICATES schemas)
  list(JOIN schemas "\n" text)
  _tvxgen_write_if_different(${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt "${text}\n")
endfunction()
