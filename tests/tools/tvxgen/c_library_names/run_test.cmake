# make_c_library_names.cmake over a small header of this test's own: the
# names it keeps are exactly those the header declares in the global
# namespace (not a member `x`, a parameter `name` or a keyword), the same
# whatever language the build runs in (German, where gcc's translations are
# installed), and a compiler whose messages the probe cannot place fails the
# step instead of giving a list. Run with cmake -P:
#   -DTVXGEN_DIR=<tools/tvxgen> -DWORK_DIR=<scratch folder>
#   -DCOMPILER=<C++ compiler> -DCOMPILER_ID=<its CMake id>
# Prints "skipped: ..." (the test's skip mark) when no German locale with
# the compiler's translations is installed, after the checks in C.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(header ${WORK_DIR}/names.h)
file(WRITE ${header}
     "struct record { int x; unsigned size; };\n"
     "extern int value;\n"
     "enum colour { red, green };\n"
     "typedef struct record record_t;\n"
     "void reset(int name);\n")
set(expected colour green record record_t red reset value)

# list_names(<out_var> <compiler> <environment...>): runs the step with
# <compiler> in the environment given (VAR=value, or --unset=VAR), and sets
# <out_var> to the names listed, or to "failed: <output>".
function(list_names out_var compiler)
  set(list ${WORK_DIR}/names.txt)
  file(REMOVE ${list})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
            ${CMAKE_COMMAND} -DCOMPILER=${compiler} -DCOMPILER_ID=${COMPILER_ID}
            -DHEADERS=${header} -DTABLE=${WORK_DIR}/table.cc -DLIST=${list}
            -DSTAMP=${WORK_DIR}/names.stamp -P ${TVXGEN_DIR}/make_c_library_names.cmake
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(${out_var} "failed: ${output}" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${list} names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

list_names(in_c ${COMPILER} LC_ALL=C)
if(NOT in_c STREQUAL "${expected}")
  message(FATAL_ERROR "in the C locale the step listed\n  ${in_c}\nnot\n  ${expected}")
endif()

# A compiler that says nothing the probe can place: every candidate would
# pass, so the list's own check must fail the step.
set(quiet ${WORK_DIR}/quiet-compiler.sh)
file(WRITE ${quiet} "#!/bin/sh\nexec \"${COMPILER}\" \"$@\" 2>/dev/null\n")
file(CHMOD ${quiet} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
list_names(quietly ${quiet} LC_ALL=C)
if(NOT quietly MATCHES "^failed: .*The 17 names kept as declared by")
  message(FATAL_ERROR "with a compiler whose messages are lost the step gave: ${quietly}")
endif()

# German, where the compiler speaks it: its messages must differ from those
# in C (the translations are there) for the comparison to mean anything.
set(faulty ${WORK_DIR}/faulty.cc)
file(WRITE ${faulty} "int main() { undeclared; }\n")
foreach(language C de_DE.UTF-8)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL --unset=LANGUAGE
                          LANG=${language} ${COMPILER} -fsyntax-only ${faulty}
                  OUTPUT_VARIABLE said_${language} ERROR_VARIABLE said_${language})
endforeach()
if(said_C STREQUAL said_de_DE.UTF-8)
  file(REMOVE_RECURSE ${WORK_DIR})
  message("skipped: the compiler has no German messages here (gcc-12-locales and a "
          "de_DE.UTF-8 locale): the list was checked in C only")
  return()
endif()
list_names(in_german ${COMPILER} --unset=LC_ALL --unset=LANGUAGE LANG=de_DE.UTF-8)
if(NOT in_german STREQUAL "${expected}")
  message(FATAL_ERROR "with LANG=de_DE.UTF-8 the step listed\n  ${in_german}\nnot\n  ${expected}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
