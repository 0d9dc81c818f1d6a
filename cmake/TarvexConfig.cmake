# find_package(Tarvex [3.x]): the installed runtime and plugin library.
# TarvexConfigVersion.cmake accepts a requested version of the same major
# version. Outside CMake, pkg-config's tarvex and genplug give the same.
#   Tarvex::tarvex            the runtime (static, or shared when built with
#                             BUILD_SHARED_LIBS); its headers need C++20,
#                             which it asks of its consumers (cxx_std_20)
#   Tarvex::genplug           the plugin library; links Tarvex::codegen_interface
#                             (the plugin messages and the generator interface)
#                             and Tarvex::tarvex
#   Tarvex::tvxgen            the schema generator, which runs plugins
#   tvxgen_cpp_sources()      generates C++ classes of a project's schemas
#                             (below)
# Headers are included as in the source tree: "plugin/plugin.h",
# "veltra/tarvex/descriptor.h", the generated "plugin/plugin.tvx.h".
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/TarvexTargets.cmake")

# The installed headers' folder, which also holds the descriptor schema
# (veltra/tarvex/descriptor.tvx) that schemas with custom options import.
get_target_property(TARVEX_SCHEMA_DIR Tarvex::tarvex INTERFACE_INCLUDE_DIRECTORIES)
list(GET TARVEX_SCHEMA_DIR 0 TARVEX_SCHEMA_DIR)

# tvxgen_cpp_sources(<out_var> [TABLE_PARSE_FROM <fields>] <schemas...>
#                    [IMPORT_DIRS <dirs...>])
# Runs the installed tvxgen --cpp_out over the schemas at build time and sets
# <out_var> to the generated sources and headers. Relative paths are taken
# from the current source folder. IMPORT_DIRS are the -I roots imports are
# found under (by default the current source folder); the installed
# descriptor schema's root comes after them. Each schema is registered under
# the deepest root that holds it, and its classes go to
# ${TVXGEN_CPP_DIR}/<registered path>.cc and .h (TVXGEN_CPP_DIR defaults to
# tvx_generated in the current binary folder): add TVXGEN_CPP_DIR to the
# include folders of the target that compiles them and link Tarvex::tarvex.
# Name every schema of the project that an included header needs; an
# imported file gets no classes from a call that does not name it. A schema
# whose import no call of the project names (the installed descriptor
# schema aside: its classes are in Tarvex::tarvex) fails the generation,
# naming the import and the call (TvxgenCheckImports.cmake).
function(tvxgen_cpp_sources out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TABLE_PARSE_FROM" "IMPORT_DIRS")
  if(NOT ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tvxgen_cpp_sources: no schema files given")
  endif()
  if(NOT DEFINED TVXGEN_CPP_DIR)
    set(TVXGEN_CPP_DIR ${CMAKE_CURRENT_BINARY_DIR}/tvx_generated)
    set(TVXGEN_CPP_DIR ${TVXGEN_CPP_DIR} PARENT_SCOPE)
  endif()
  if(NOT ARG_IMPORT_DIRS)
    set(ARG_IMPORT_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(roots)
  set(root_args)
  foreach(dir ${ARG_IMPORT_DIRS} ${TARVEX_SCHEMA_DIR})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    string(REGEX REPLACE "/$" "" dir "${dir}")
    list(APPEND roots ${dir})
    list(APPEND root_args -I ${dir})
  endforeach()
  set(options)
  if(ARG_TABLE_PARSE_FROM)
    set(options --cpp_table_parse_from=${ARG_TABLE_PARSE_FROM})
  endif()
  set(schemas)
  set(headers)
  set(outputs)
  foreach(schema ${ARG_UNPARSED_ARGUMENTS})
    cmake_path(ABSOLUTE_PATH schema BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # The deepest root that holds the file gives its registered path, as
    # tvxgen registers it.
    set(registered)
    set(depth -1)
    foreach(root ${roots})
      cmake_path(IS_PREFIX root ${schema} NORMALIZE under)
      string(LENGTH "${root}" length)
      if(under AND length GREATER depth)
        file(RELATIVE_PATH registered ${root} ${schema})
        set(depth ${length})
      endif()
    endforeach()
    if(NOT registered)
      message(FATAL_ERROR "tvxgen_cpp_sources: ${schema} lies under no import folder "
                          "(IMPORT_DIRS ${ARG_IMPORT_DIRS})")
    endif()
    list(APPEND schemas ${schema})
    list(APPEND headers ${TVXGEN_CPP_DIR}/${registered}.h)
    list(APPEND outputs ${TVXGEN_CPP_DIR}/${registered}.cc ${TVXGEN_CPP_DIR}/${registered}.h)
    set_property(GLOBAL APPEND PROPERTY TVXGEN_CPP_SCHEMAS ${registered})
  endforeach()
  # What the import check reads at build time: this call and, written once
  # the whole project is configured, the schemas of every call.
  get_property(call_count GLOBAL PROPERTY TVXGEN_CPP_CALLS)
  if(NOT call_count)
    set(call_count 0)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tvxgen_write_schema_list)
  endif()
  math(EXPR call_count "${call_count} + 1")
  set_property(GLOBAL PROPERTY TVXGEN_CPP_CALLS ${call_count})
  list(JOIN ARGN " " arguments)
  set(call_file ${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/call_${call_count}.cmake)
  _tvxgen_write_if_different(${call_file}
       "set(_schemas [==[${schemas}]==])\nset(_headers [==[${headers}]==])\n"
       "set(_outputs [==[${outputs}]==])\n"
       "set(_call [==[tvxgen_cpp_sources(${out_var} ${arguments}) of ${CMAKE_CURRENT_LIST_FILE}]==])\n"
       "set(_installed_dir [==[${TARVEX_SCHEMA_DIR}]==])\n"
       "set(_list [==[${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt]==])\n")
  set(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TvxgenCheckImports.cmake)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Tarvex::tvxgen ${root_args} --cpp_out=${TVXGEN_CPP_DIR} ${options} ${schemas}
    COMMAND ${CMAKE_COMMAND} -DCALL=${call_file} -P ${check}
    DEPENDS Tarvex::tvxgen ${schemas} ${call_file} ${check}
    COMMENT "Generating C++ classes of ${ARG_UNPARSED_ARGUMENTS}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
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
# the project names, one a line, for the import checks; run once the
# project is configured.
function(_tvxgen_write_schema_list)
  get_property(schemas GLOBAL PROPERTY TVXGEN_CPP_SCHEMAS)
  list(REMOVE_DUPLICATES schemas)
  list(JOIN schemas "\n" text)
  _tvxgen_write_if_different(${CMAKE_BINARY_DIR}/tvxgen_cpp_sources/schemas.txt "${text}\n")
endfunction()
