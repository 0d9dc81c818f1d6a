# genplug and tvxgen as they are used outside this tree: installs the build
# into a folder of its own, configures and builds the example plugin there as
# a project of its own against the installed package (find_package(Tarvex)),
# and runs it under the installed tvxgen. The same project generates, through
# the package's tvxgen_cpp_sources(), the classes of a schema with a custom
# option (which imports the installed descriptor schema and a schema of the
# project under another import folder) and runs a program that reads the
# option back and round-trips a message. Run by CTest with:
#   BUILD_DIR    the build tree to install
#   WORK_DIR     a scratch folder, emptied first
#   PROJECT_DIR  the outside project (outside_project/)
#   PLUGIN_SOURCE  example_plugin.cc
#   SCHEMA_ROOT  the repository, for a schema to run the plugin on
#   GENERATOR, CXX, LAUNCHER  the generator, compiler and compiler launcher
#                of the build tree
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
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

run("tvxgen with the plugin" ${prefix}/bin/tvxgen -I ${SCHEMA_ROOT}
    --plugin=${WORK_DIR}/build/my_plugin --plugin_out=${WORK_DIR}/out
    ${SCHEMA_ROOT}/benchmarks/benchmarks.tvx)
set(listing ${WORK_DIR}/out/benchmarks/benchmarks.tvx.listing)
file(READ ${listing} text)
if(NOT text MATCHES "^// Messages of benchmarks/benchmarks.tvx\nmessage benchmarks.BenchmarkDataset\n")
  message(FATAL_ERROR "unexpected listing ${listing}:\n${text}")
endif()
run("the custom option program" ${WORK_DIR}/build/custom_option)
file(REMOVE_RECURSE ${WORK_DIR})
