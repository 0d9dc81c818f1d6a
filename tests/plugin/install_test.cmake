# genplug and tvxgen as they are used outside this tree: installs the build
# into a folder of its own, configures and builds the example plugin there as
# a project of its own against the installed package (find_package(Tarvex
# 3.17), version checked), and runs it under the installed tvxgen. The same
# project generates, through the package's tvxgen_cpp_sources(), the classes
# of a schema with a custom option (which imports the installed descriptor
# schema and a schema of the project under another import folder) and runs a
# program that reads the option back and round-trips a message. From the
# same install: find_package of the project's version finds it and of
# another major version is refused, pkg-config says the version too; the
# program is built once more without CMake, by the compiler alone with the
# flags of tarvex.pc, and the plugin linked with those of genplug.pc; and
# each installed header, compiled alone below C++20, stops at the error
# that names the requirement. A project whose schema imports one that
# no tvxgen_cpp_sources() call names fails at generation, naming both.
# Last, the repository is built once more with shared libraries
# (BUILD_SHARED_LIBS) and installed: the outside project builds and runs
# against that install too, the program and the plugin built with the .pc
# files' flags alone start (they carry the run-time search path), and a
# shared object built with the flags of tarvex.pc alone is loaded with
# dlopen and round-trips a message. Run by
# CTest with:
#   BUILD_DIR    the build tree to install
#   WORK_DIR     a scratch folder, emptied first
#   PROJECT_DIR  the outside project (outside_project/)
#   IMPORTS_DIR  the project of the import check (outside_imports/)
#   SHARED_DIR   the shared object's sources (shared_object/)
#   PLUGIN_SOURCE  example_plugin.cc
#   SCHEMA_ROOT  the repository, for a schema to run the plugin on and to
#                build with shared libraries
#   VERSION      the project's version
#   GENERATOR, CXX, LAUNCHER  the generator, compiler and compiler launcher
#                of the build tree
#   PKG_CONFIG   the pkg-config program
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Sets <out_var> to the flags `pkg-config <args>` prints from the installed
# .pc files alone, as a list of arguments.
function(pkg_config out_var)
  run("pkg-config ${ARGN}" ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH
      PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig ${PKG_CONFIG} ${ARGN})
  separate_arguments(flags UNIX_COMMAND "${run_output}")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

# Runs the plugin built at <plugin> under the installed tvxgen and checks the
# listing it writes.
function(check_plugin plugin)
  file(REMOVE_RECURSE ${WORK_DIR}/out)
  run("tvxgen with ${plugin}" ${prefix}/bin/tvxgen -I ${SCHEMA_ROOT} --plugin=${plugin}
      --plugin_out=${WORK_DIR}/out ${SCHEMA_ROOT}/benchmarks/benchmarks.tvx)
  set(listing ${WORK_DIR}/out/benchmarks/benchmarks.tvx.listing)
  file(READ ${listing} text)
  if(NOT text MATCHES "^// Messages of benchmarks/benchmarks.tvx\nmessage benchmarks.BenchmarkDataset\n")
    message(FATAL_ERROR "unexpected listing ${listing}:\n${text}")
  endif()
endfunction()

# Configures and builds the outside project (copied to ${WORK_DIR}/src)
# against the install at ${prefix} in <build>, and runs its plugin and
# program.
function(build_outside_project build)
  run("configure" ${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${build} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_PREFIX_PATH=${prefix})
  run("build" ${CMAKE_COMMAND} --build ${build})
  check_plugin(${build}/my_plugin)
  run("the custom option program" ${build}/custom_option)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The project and its source leave the tree, so that nothing of the tree
# but the installed package can be found from them.
file(COPY ${PROJECT_DIR}/CMakeLists.txt ${PROJECT_DIR}/custom_option.tvx
     ${PROJECT_DIR}/custom_option_main.cc ${PROJECT_DIR}/schemas ${PLUGIN_SOURCE}
     DESTINATION ${WORK_DIR}/src)
build_outside_project(${WORK_DIR}/build)

# The package's version is the project's; another major version, older or
# newer, is not this package.
file(WRITE ${WORK_DIR}/other_major/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(other_major LANGUAGES CXX)\n"
     "find_package(Tarvex \${WANTED} REQUIRED)\n"
     "message(STATUS \"Tarvex_VERSION \${Tarvex_VERSION}\")\n")
string(REGEX MATCH "^[0-9]+" major ${VERSION})
math(EXPR older "${major} - 1")
math(EXPR newer "${major} + 1")
foreach(wanted ${VERSION} ${older}.9 ${newer}.0)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/other_major
                  -B ${WORK_DIR}/other_major/build_${wanted} -DWANTED=${wanted}
                  -DCMAKE_CXX_COMPILER=${CXX}
                  -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(wanted STREQUAL VERSION)
    if(NOT status EQUAL 0 OR NOT out MATCHES "Tarvex_VERSION ${VERSION}\n")
      message(FATAL_ERROR "find_package(Tarvex ${wanted}) did not find ${VERSION}:\n${out}")
    endif()
  elseif(status EQUAL 0 OR NOT out MATCHES "requested version \"${wanted}\"")
    message(FATAL_ERROR "find_package(Tarvex ${wanted}) was not refused (${status}):\n${out}")
  endif()
endforeach()

# A schema whose import no call names is refused when the classes are
# generated, naming the import at its place and the call; once another call
# names the import, the same project builds.
file(COPY ${IMPORTS_DIR}/ DESTINATION ${WORK_DIR}/imports)
run("configure the import check" ${CMAKE_COMMAND} -S ${WORK_DIR}/imports
    -B ${WORK_DIR}/imports/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/imports/build
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(refusal "${WORK_DIR}/imports/schemas/acme/use.tvx:7:1: \"acme/opts.tvx\" is imported, "
            "but no tvxgen_cpp_sources() call generates its classes: name it in "
            "tvxgen_cpp_sources(use_sources schemas/acme/use.tvx IMPORT_DIRS schemas) of "
            "${WORK_DIR}/imports/CMakeLists.txt or in another call\n")
string(JOIN "" refusal ${refusal})
string(FIND "${out}" "${refusal}" at)
if(status EQUAL 0 OR at LESS 0 OR out MATCHES "No such file")
  message(FATAL_ERROR "the unnamed import was not refused at generation (${status}):\n${out}")
endif()
run("configure the import check, the import named" ${CMAKE_COMMAND}
    -S ${WORK_DIR}/imports -B ${WORK_DIR}/imports/build -DNAME_OPTS=ON)
run("build the import check, the import named" ${CMAKE_COMMAND} --build ${WORK_DIR}/imports/build)

# The same programs without CMake: the installed tvxgen generates the
# classes, and the compiler takes every include folder, library and link
# option from `pkg-config --cflags --libs`.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: install it (./build.sh test does) and configure again")
endif()
foreach(package tarvex genplug)
  pkg_config(modversion --modversion ${package})
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config --modversion ${package} says ${modversion}, not ${VERSION}")
  endif()
endforeach()
pkg_config(include_flags --cflags tarvex)
pkg_config(tarvex_flags --cflags --libs tarvex)
pkg_config(genplug_flags --cflags --libs genplug)
set(src ${WORK_DIR}/src)
set(gen ${WORK_DIR}/pc/gen)
run("tvxgen --cpp_out" ${prefix}/bin/tvxgen -I ${src} -I ${src}/schemas
    -I ${prefix}/include/tarvex --cpp_out=${gen} ${src}/custom_option.tvx
    ${src}/schemas/outside/unit.tvx ${src}/schemas/outside/words.tvx)
run("compile words.tvx.cc" ${CXX} -std=c++20 -c -include sys/param.h -include syslog.h
    -include poll.h -I ${gen} ${gen}/outside/words.tvx.cc -o ${WORK_DIR}/pc/words.o
    ${include_flags})
run("build custom_option with pkg-config" ${CXX} -std=c++20 -I ${gen}
    ${src}/custom_option_main.cc ${gen}/custom_option.tvx.cc ${gen}/outside/unit.tvx.cc
    ${WORK_DIR}/pc/words.o -o ${WORK_DIR}/pc/custom_option ${tarvex_flags})
run("the custom option program (pkg-config)" ${WORK_DIR}/pc/custom_option)
# genplug.pc's libraries: the plugin's object, compiled by the CMake build
# above, linked with them alone.
run("link my_plugin with pkg-config" ${CXX}
    ${WORK_DIR}/build/CMakeFiles/my_plugin.dir/example_plugin.cc.o
    -o ${WORK_DIR}/pc/my_plugin ${genplug_flags})
check_plugin(${WORK_DIR}/pc/my_plugin)

# Below C++20, every installed header, each included alone, gives two
# errors and no more: first the one that names the requirement, then the
# missing include that ends the compile (g++ and clang word the two a
# little differently; each is matched by what both say).
set(headers_root ${prefix}/include/tarvex)
file(GLOB_RECURSE headers RELATIVE ${headers_root} ${headers_root}/*.h)
set(sources)
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${WORK_DIR}/cxx17/${name}.cc "#include \"${header}\"\n")
  list(APPEND sources ${WORK_DIR}/cxx17/${name}.cc)
endforeach()
execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${include_flags} ${sources}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "error: [^\n]*" errors "${out}")
list(TRANSFORM errors REPLACE "^error: (#error )?\"Tarvex needs C\\+\\+20 or later: compile with -std=c\\+\\+20\"$"
     "requirement")
list(TRANSFORM errors REPLACE "^error: '?stop here: Tarvex needs C\\+\\+20.*" "stop")
set(expected)
foreach(header ${headers})
  list(APPEND expected requirement stop)
endforeach()
if(status EQUAL 0 OR NOT errors STREQUAL expected)
  message(FATAL_ERROR "below C++20, not every one of the installed headers gave the C++20 "
                      "requirement and then stopped:\n${out}")
endif()

# The repository built with shared libraries (unoptimised, without
# sanitizers and with the test trees' precompiled headers, which is
# quickest; tvxgen with the macro tables of the tree under test, as the
# compiler is the same), only what is installed, and installed.
set(shared_build ${WORK_DIR}/shared_build)
run("configure with BUILD_SHARED_LIBS" ${CMAKE_COMMAND} -S ${SCHEMA_ROOT} -B ${shared_build}
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Plain -DBUILD_SHARED_LIBS=ON -DTARVEX_BUILD_TESTS=OFF
    -DTARVEX_PRECOMPILE_HEADERS=ON
    -DTVXGEN_MACRO_TABLES_FROM=${BUILD_DIR}/tools/tvxgen/reserved_macros
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
run("build with BUILD_SHARED_LIBS" ${CMAKE_COMMAND} --build ${shared_build} --parallel 4
    --target tvxgen genplug)
set(prefix ${WORK_DIR}/shared_prefix)
run("install the shared build" ${CMAKE_COMMAND} --install ${shared_build} --prefix ${prefix})
foreach(library tarvex tarvex_text_support codegen_interface genplug)
  if(NOT EXISTS ${prefix}/lib/lib${library}.so.${VERSION} OR EXISTS ${prefix}/lib/lib${library}.a)
    message(FATAL_ERROR "the shared install has no lib${library}.so.${VERSION}, or a static one")
  endif()
endforeach()
# With the build tree gone, the installed tvxgen finds the installed
# libraries from where it lies.
file(REMOVE_RECURSE ${shared_build})
run("the installed tvxgen --version" ${prefix}/bin/tvxgen --version)
if(NOT run_output STREQUAL "tvxgen ${VERSION}\n")
  message(FATAL_ERROR "tvxgen --version printed: ${run_output}")
endif()
build_outside_project(${WORK_DIR}/shared_outside)

# The program and the plugin built with the .pc files' flags alone start:
# a shared install's Libs carry its run-time search path.
pkg_config(tarvex_flags --cflags --libs tarvex)
pkg_config(genplug_flags --cflags --libs genplug)
set(gen ${WORK_DIR}/pc/gen)
run("build custom_option with the shared pkg-config" ${CXX} -std=c++20 -I ${gen}
    ${src}/custom_option_main.cc ${gen}/custom_option.tvx.cc ${gen}/outside/unit.tvx.cc
    ${WORK_DIR}/pc/words.o -o ${WORK_DIR}/pc/shared_custom_option ${tarvex_flags})
run("the custom option program (shared pkg-config)" ${WORK_DIR}/pc/shared_custom_option)
run("link my_plugin with the shared pkg-config" ${CXX}
    ${WORK_DIR}/build/CMakeFiles/my_plugin.dir/example_plugin.cc.o
    -o ${WORK_DIR}/pc/shared_my_plugin ${genplug_flags})
check_plugin(${WORK_DIR}/pc/shared_my_plugin)

# A shared object on classes of its own schema, built with tarvex.pc's
# flags alone (its run-time search path from them too), loaded with dlopen
# by a program that links no Tarvex library.
set(gen ${WORK_DIR}/so/gen)
run("tvxgen --cpp_out of note.tvx" ${prefix}/bin/tvxgen -I ${SHARED_DIR} --cpp_out=${gen}
    ${SHARED_DIR}/note.tvx)
run("build the shared object" ${CXX} -std=c++20 -shared -fPIC -I ${gen}
    ${SHARED_DIR}/note_library.cc ${gen}/note.tvx.cc -o ${WORK_DIR}/so/libnote.so
    ${tarvex_flags})
run("build the loader" ${CXX} ${SHARED_DIR}/load_note_library.cc -o ${WORK_DIR}/so/load_note
    -ldl)
run("the loader" ${WORK_DIR}/so/load_note ${WORK_DIR}/so/libnote.so)
file(REMOVE_RECURSE ${WORK_DIR})
