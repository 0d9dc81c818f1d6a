# genplug and tvxgen as they are used outside this tree: installs the build
# into a folder of its own, configures and builds the example plugin there as
# a project of its own against the installed package (find_package(Tarvex
# 1.0), version checked), and runs it under the installed tvxgen. The same
# project generates, through the package's tvxgen_cpp_sources(), the classes
# of a schema with a custom option (which imports the installed descriptor
# schema and a schema of the project under another import folder) and runs a
# program that reads the option back and round-trips a message. From the
# same install: find_package of another major version is refused; the
# program is built once more without CMake, by the compiler alone with the
# flags of tarvex.pc, and the plugin linked with those of genplug.pc; and
# each installed header, compiled alone below C++20, stops at the error that
# names the requirement. Run by CTest with:
#   BUILD_DIR    the build tree to install
#   WORK_DIR     a scratch folder, emptied first
#   PROJECT_DIR  the outside project (outside_project/)
#   PLUGIN_SOURCE  example_plugin.cc
#   SCHEMA_ROOT  the repository, for a schema to run the plugin on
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

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The project and its source leave the tree, so that nothing of the tree
# but the installed package can be found from them.
file(COPY ${PROJECT_DIR}/CMakeLists.txt ${PROJECT_DIR}/custom_option.tvx
     ${PROJECT_DIR}/custom_option_main.cc ${PROJECT_DIR}/schemas ${PLUGIN_SOURCE}
     DESTINATION ${WORK_DIR}/src)
run("configure" ${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_PREFIX_PATH=${prefix})
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

check_plugin(${WORK_DIR}/build/my_plugin)
run("the custom option program" ${WORK_DIR}/build/custom_option)

# Another major version, older or newer, is not this package.
file(WRITE ${WORK_DIR}/other_major/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(other_major LANGUAGES NONE)\n"
     "find_package(Tarvex \${WANTED} REQUIRED)\n")
foreach(wanted 0.9 2.0)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/other_major
                  -B ${WORK_DIR}/other_major/build_${wanted} -DWANTED=${wanted}
                  -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(status EQUAL 0 OR NOT out MATCHES "requested version \"${wanted}\"")
    message(FATAL_ERROR "find_package(Tarvex ${wanted}) was not refused (${status}):\n${out}")
  endif()
endforeach()

# The same programs without CMake: the installed tvxgen generates the
# classes, and the compiler takes every include folder, library and link
# option from `pkg-config --cflags --libs`.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: install it (./build.sh test does) and configure again")
endif()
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
file(REMOVE_RECURSE ${WORK_DIR})
