# The manual's example project as a user follows it: every fenced block of
# README.md and of the manual's pages (docs/*.md) whose first line is a
# comment naming a file (`// main.cc`, `# CMakeLists.txt`,
# `// schemas/shop/order.tvx`) is written to that path of one project
# folder; a block whose comment names the file and says `, continued`
# (`# CMakeLists.txt, continued`) adds its lines to that file. The pages are
# read in the order of README.md's table of contents (its section "## The
# manual"), so a page's block may continue a file of an earlier page; a page
# of docs/ that the table does not list fails the test. The project is configured and
# built against an install of this build (its CMake package and
# tvxgen_cpp_sources()). Then every block that starts with `$ ` is run, in
# the order of the pages: each of its lines that starts with `$ ` is a
# command, run in the project folder (`build/<program>`, a tool of the
# install as `$HOME/tarvex/bin/<tool>`, or `cat <file>`, which prints the
# file), and what it prints must be the lines that follow it, up to the next
# command. Run by CTest, or by hand on another copy of the pages, with:
#   README       the README.md whose folder holds docs/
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

# The pages in reading order: README.md, then each docs/ page in the order
# of its section "## The manual", the table of contents.
get_filename_component(root ${README} DIRECTORY)
file(READ ${README} readme_text)
string(FIND "${readme_text}" "\n## The manual\n" contents_start)
if(contents_start EQUAL -1)
  message(FATAL_ERROR "README.md: no section \"## The manual\" lists the manual's pages")
endif()
math(EXPR contents_start "${contents_start} + 1")
string(SUBSTRING "${readme_text}" ${contents_start} -1 contents)
string(FIND "${contents}" "\n## " contents_end)
string(SUBSTRING "${contents}" 0 ${contents_end} contents)
# Matched from the "(" of each link: a "]" in a list element would keep
# CMake from splitting the list.
string(REGEX MATCHALL "\\(docs/[A-Za-z0-9_-]+\\.md" linked "${contents}")
set(pages README.md)
foreach(link IN LISTS linked)
  string(SUBSTRING "${link}" 1 -1 page)
  if(NOT page IN_LIST pages)
    list(APPEND pages ${page})
  endif()
endforeach()
file(GLOB manual RELATIVE ${root} ${root}/docs/*.md)
foreach(page IN LISTS manual)
  if(NOT page IN_LIST pages)
    message(FATAL_ERROR "${page}: README.md's table of contents (\"## The manual\") does "
                        "not list it, so its blocks would not be built")
  endif()
endforeach()

# Walks the fenced blocks of each page one at a time. The text is never made
# a CMake list (code is full of semicolons): only string(FIND) and SUBSTRING.
set(files)
set(runs)
foreach(page IN LISTS pages)
  file(READ ${root}/${page} text)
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
      message(FATAL_ERROR "${page}: a fence that does not start its line: ${indent}```")
    endif()
    string(SUBSTRING "${text}" ${open} -1 text)
    string(FIND "${text}" "\n" line_end)
    math(EXPR body_start "${line_end} + 1")
    string(SUBSTRING "${text}" ${body_start} -1 text)
    string(FIND "${text}" "\n${indent}```" close)
    if(close EQUAL -1)
      message(FATAL_ERROR "${page}: a fenced block is not closed")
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

    if(body MATCHES "^(//|#) ([A-Za-z0-9_./-]+\\.(cc|h|tvx|txt))(, continued)?\n")
      set(path ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_4)
        if(NOT path IN_LIST files)
          message(FATAL_ERROR "${page}: a block continues ${path} before any block is ${path}")
        endif()
        string(FIND "${body}" "\n" first_line_end)
        math(EXPR first_line_end "${first_line_end} + 1")
        string(SUBSTRING "${body}" ${first_line_end} -1 body)
        file(APPEND ${project}/${path} "${body}\n")
      elseif(path IN_LIST files)
        message(FATAL_ERROR "${page}: two blocks are both ${path}")
      else()
        list(APPEND files ${path})
        file(WRITE ${project}/${path} "${body}\n")
      endif()
    elseif(body MATCHES "^\\$ ")
      # Kept whole, each block one element: a list of the blocks' numbers,
      # with the page it stands on.
      list(LENGTH runs run_count)
      set(run_${run_count} "${body}\n")
      set(run_page_${run_count} ${page})
      list(APPEND runs ${run_count})
    endif()
  endwhile()
endforeach()
foreach(needed CMakeLists.txt main.cc)
  if(NOT needed IN_LIST files)
    message(FATAL_ERROR "no block of ${pages} names ${needed} (blocks found: ${files})")
  endif()
endforeach()
if(NOT runs)
  message(FATAL_ERROR "no block of ${pages} shows a program's run (`$ build/<program>`)")
endif()

run("configure the manual's project" ${CMAKE_COMMAND} -S ${project} -B ${project}/build
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_PREFIX_PATH=${prefix})
run("build the manual's project" ${CMAKE_COMMAND} --build ${project}/build)

# Runs `command` (a command line of a run block) in the project folder and
# checks that it prints `expected`: standard output, then standard error (a
# program writes its log lines last, so this is also what a terminal shows).
function(check_command page command expected)
  # The install's folder goes in after the line is split: its path may hold
  # a space.
  separate_arguments(arguments UNIX_COMMAND "${command}")
  set(split)
  foreach(argument IN LISTS arguments)
    string(REPLACE "$HOME/tarvex" "${prefix}" argument "${argument}")
    list(APPEND split "${argument}")
  endforeach()
  set(arguments "${split}")
  list(POP_FRONT arguments program)
  string(FIND "${program}" "${prefix}/bin/" at_install)
  if(NOT program STREQUAL "cat" AND NOT program MATCHES "^build/" AND NOT at_install EQUAL 0)
    message(FATAL_ERROR "${page}: `$ ${command}` runs neither a program of the project "
                        "(build/...), a tool of the install ($HOME/tarvex/bin/...) nor cat")
  endif()
  if(program STREQUAL "cat")
    file(READ ${project}/${arguments} out)
    set(status 0)
    set(err "")
  else()
    if(program MATCHES "^build/")
      set(program ${project}/${program})
    endif()
    execute_process(COMMAND ${program} ${arguments} WORKING_DIRECTORY ${project}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "${expected}")
    message(FATAL_ERROR "${command} (exit status ${status}) printed\n${out}${err}\n"
                        "where ${page} shows\n${expected}")
  endif()
endfunction()

foreach(run IN LISTS runs)
  # Each "$ " line starts a command; the lines after it are what it prints.
  set(text "${run_${run}}")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" line_end)
    math(EXPR command_length "${line_end} - 2")
    string(SUBSTRING "${text}" 2 ${command_length} command)
    string(STRIP "${command}" command)
    math(EXPR rest "${line_end} + 1")
    string(SUBSTRING "${text}" ${rest} -1 text)
    string(FIND "\n${text}" "\n$ " next)
    if(next EQUAL -1)
      set(expected "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${next} expected)
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    check_command(${run_page_${run}} "${command}" "${expected}")
  endwhile()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
