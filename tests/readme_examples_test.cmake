# The README's example project as a user follows it: every fenced block of
# README.md whose first line is a comment naming a file (`// main.cc`,
# `# CMakeLists.txt`, `// schemas/shop/order.tvx`) is written to that path
# of a project folder, which is configured and built against an install of
# this build (its CMake package and tvxgen_cpp_sources()). The program is
# then run, and what it prints must be the README's block that starts with
# `$ build/<program>`. Run by CTest, or by hand on another README, with:
#   README       the README.md to take the blocks from
#   BUILD_DIR    the build tree to install
#   WORK_DIR     a scratch folder, emptied first
#   GENERATOR, CXX, LAUNCHER  the generator, compiler and compiler launcher
#                of the build tree
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(project ${WORK_DIR}/project)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Walks the fenced blocks one at a time. The text is never made a CMake
# list (code is full of semicolons): only string(FIND) and SUBSTRING.
file(READ ${README} text)
set(files)
set(expected_run)
while(TRUE)
  string(FIND "${text}" "```" open)
  if(open EQUAL -1)
    break()
  endif()
  # The fence's indentation (a block inside a list item is indented) is
  # taken off every line of the block.
  string(SUBSTRING "${text}" 0 ${open} before)
  string(FIND "${before}" "\n" line_start REVERSE)
  math(EXPR line_start "${line_start} + 1")
  string(SUBSTRING "${before}" ${line_start} -1 indent)
  if(NOT indent MATCHES "^ *$")
    message(FATAL_ERROR "${README}: a fence that does not start its line: ${indent}```")
  endif()
  string(SUBSTRING "${text}" ${open} -1 text)
  string(FIND "${text}" "\n" line_end)
  math(EXPR body_start "${line_end} + 1")
  string(SUBSTRING "${text}" ${body_start} -1 text)
  string(FIND "${text}" "\n${indent}```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "${README}: a fenced block is not closed")
  endif()
  string(SUBSTRING "${text}" 0 ${close} body)
  math(EXPR after "${close} + 1")
  string(SUBSTRING "${text}" ${after} -1 text)
  string(FIND "${text}" "```" close_fence)
  math(EXPR after "${close_fence} + 3")
  string(SUBSTRING "${text}" ${after} -1 text)
  set(body "\n${body}")
  string(REPLACE "\n${indent}" "\n" body "${body}")
  string(SUBSTRING "${body}" 1 -1 body)

  if(body MATCHES "^(//|#) ([A-Za-z0-9_./-]+\\.(cc|h|tvx|txt))\n")
    set(path ${CMAKE_MATCH_2})
    if(path IN_LIST files)
      message(FATAL_ERROR "${README}: two blocks are both ${path}")
    endif()
    list(APPEND files ${path})
    file(WRITE ${project}/${path} "${body}\n")
  elseif(body MATCHES "^\\$ build/([A-Za-z0-9_]+)\n")
    set(program ${CMAKE_MATCH_1})
    string(LENGTH "$ build/${program}\n" skip)
    string(SUBSTRING "${body}" ${skip} -1 expected_run)
    set(expected_run "${expected_run}\n")
  endif()
endwhile()
foreach(needed CMakeLists.txt main.cc)
  if(NOT needed IN_LIST files)
    message(FATAL_ERROR "${README}: no block names ${needed} (blocks found: ${files})")
  endif()
endforeach()
if(NOT program)
  message(FATAL_ERROR "${README}: no block shows the program's run (`$ build/<program>`)")
endif()

run("configure the README's project" ${CMAKE_COMMAND} -S ${project} -B ${project}/build
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_PREFIX_PATH=${prefix})
run("build the README's project" ${CMAKE_COMMAND} --build ${project}/build)

# Standard output, then standard error: the program writes its log line
# last, so this is also what a terminal shows.
execute_process(COMMAND ${project}/build/${program} WORKING_DIRECTORY ${project}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "${expected_run}")
  message(FATAL_ERROR "build/${program} (exit status ${status}) printed\n${out}${err}\n"
                      "where the README shows\n${expected_run}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
