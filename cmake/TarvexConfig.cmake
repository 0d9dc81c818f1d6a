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
include("${CMAKE_CURRENT_LIST_DIR}/TvxgenImportCheck.cmake")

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
# file that does not exist fails the configure, naming it and the folder it
# was looked for in. A schema whose import no call of the project names
# (the installed descriptor schema aside: its classes are in
# Tarvex::tarvex) fails the generation, naming the import and the call; an
# extension number that a schema of another call gives the same type is
# warned about, naming both files (TvxgenImportCheck.cmake).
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
  list(JOIN ARGN " " arguments)
  set(call "tvxgen_cpp_sources(${out_var} ${arguments}) of ${CMAKE_CURRENT_LIST_FILE}")
  tvxgen_check_schema_files("${call}" ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_UNPARSED_ARGUMENTS})
  set(schemas)
  set(registered_paths)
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
    list(APPEND outputs ${TVXGEN_CPP_DIR}/${registered}.cc ${TVXGEN_CPP_DIR}/${registered}.h)
    list(APPEND registered_paths ${registered})
  endforeach()
  tvxgen_import_check(check "${call}" ${TARVEX_SCHEMA_DIR} SCHEMAS ${schemas}
                      REGISTERED ${registered_paths} OUTPUTS ${outputs})
  add_custom_command(
    OUTPUT ${outputs}
    BYPRODUCTS ${check_BYPRODUCTS}
    COMMAND Tarvex::tvxgen ${root_args} --cpp_out=${TVXGEN_CPP_DIR} ${check_OUTLINE} ${options}
            ${schemas}
    COMMAND ${check}
    DEPENDS Tarvex::tvxgen ${schemas} ${check_DEPENDS}
    COMMENT "Generating C++ classes of ${ARG_UNPARSED_ARGUMENTS}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
