# merge_dependency_files(<depfile> <target> <skip> <inputs...>): the macro
# scans run the preprocessor several times (dialects, optimisation levels),
# each writing a dependency file (-MD -MF) of what it included, and the
# headers differ between runs; this writes <depfile>, one Makefile rule
# `<target>: ...` naming every file of any of <inputs...> once, and removes
# the inputs. <skip> (the scan's probe source, removed after the scan) is left
# out: a missing input would make the step run on every build. Inputs that
# do not exist (a run that failed before reading a header) are skipped.
# Paths are compared and written as the preprocessor writes them (a space
# as "\ ", "#" as "\#", "$" as "$$"), <target> and <skip> too: a build folder
# whose path has a space would otherwise never match the rule's output, nor
# the probe, and the step would run on every build. A path with a "$" is
# left out: CMake (3.25) hands the file to Ninja with the "$" unescaped,
# which Ninja splits into two paths that never exist, so the step would run
# on every build. The headers of a source folder whose path has one are
# named dependencies of the steps that read them (reserved_macros.cmake).
# Included by the scripts that run at build time (cmake -P).

# Sets <out_var> to <path> in the dependency file's spelling, with <space>
# in place of each escaped space.
function(_dependency_file_escape out_var path space)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  string(REPLACE " " "${space}" path "${path}")
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

function(merge_dependency_files depfile target skip)
  string(ASCII 1 space)  # stands in for an escaped space while splitting
  set(files)
  foreach(input IN LISTS ARGN)
    if(NOT EXISTS ${input})
      continue()
    endif()
    file(READ ${input} text)
    file(REMOVE ${input})
    string(REPLACE "\\\n" " " text "${text}")
    string(REPLACE "\\ " "${space}" text "${text}")
    # Every rule's prerequisites: what follows "<target>:" on each line.
    string(REGEX MATCHALL "[^\n]+" lines "${text}")
    foreach(line IN LISTS lines)
      string(FIND "${line}" ": " colon)
      if(colon LESS 0)
        continue()
      endif()
      math(EXPR start "${colon} + 2")
      string(SUBSTRING "${line}" ${start} -1 prerequisites)
      string(REGEX MATCHALL "[^ \t]+" words "${prerequisites}")
      list(APPEND files ${words})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(FILTER files EXCLUDE REGEX "[$]")
  if(skip)
    _dependency_file_escape(skip "${skip}" "${space}")
    list(REMOVE_ITEM files "${skip}")
  endif()
  _dependency_file_escape(target "${target}" "${space}")
  string(REPLACE "${space}" "\\ " target "${target}")
  set(text "${target}:")
  foreach(file IN LISTS files)
    string(REPLACE "${space}" "\\ " file "${file}")
    string(APPEND text " \\\n  ${file}")
  endforeach()
  file(WRITE ${depfile} "${text}\n")
endfunction()
