# pkg-config files of the installed package, for builds outside CMake:
# tarvex.pc (the runtime) and genplug.pc (the plugin library, which requires
# tarvex). Their include folders, libraries and link options are read from
# the installed targets' own interfaces, so they follow any change of the
# libraries with no second list to keep. Included by the top-level
# CMakeLists.txt once every target is declared.

# Visits `target` and, before it, what it links: each library of this
# project is prepended to `libs` after its own dependencies, so that `libs`
# lists every library before the libraries it needs (the order static
# libraries are linked in; shared ones take it too). Flags
# (Threads::Threads as -pthread, and the link options given to installed
# consumers) go to `link_flags`, the -I of
# the include folders given to installed consumers to `include_flags`. The
# targets in `excluded`, and what only they bring, are left out.
function(_tarvex_pc_visit target)
  list(APPEND seen ${target})
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT deps)
    set(deps)
  endif()
  foreach(dep ${deps})
    if(dep MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(dep ${CMAKE_MATCH_1})
    endif()
    if(dep STREQUAL "Threads::Threads")
      list(APPEND link_flags -pthread)
    elseif(dep IN_LIST excluded OR dep IN_LIST seen)
    elseif(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(type ${dep} TYPE)
      if(imported OR NOT type MATCHES "^(STATIC|SHARED)_LIBRARY$")
        message(FATAL_ERROR "pkg-config files: no pkg-config form for ${dep}, "
                            "which ${target} links")
      endif()
      _tarvex_pc_visit(${dep})
    else()
      message(FATAL_ERROR "pkg-config files: no pkg-config form for ${dep}, "
                          "which ${target} links")
    endif()
  endforeach()
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir ${dirs})
    if(dir MATCHES "^\\$<INSTALL_INTERFACE:(.*)>$")
      list(APPEND include_flags "-I\${prefix}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  foreach(option ${options})
    if(option MATCHES "^\\$<INSTALL_INTERFACE:(.*)>$")
      list(APPEND link_flags ${CMAKE_MATCH_1})
    elseif(option MATCHES "\\$<")
      message(FATAL_ERROR "pkg-config files: no pkg-config form for the link option "
                          "${option} of ${target}")
    elseif(option)
      list(APPEND link_flags ${option})
    endif()
  endforeach()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  list(PREPEND libs -l${name})
  foreach(var seen libs link_flags include_flags)
    set(${var} ${${var}} PARENT_SCOPE)
  endforeach()
endfunction()

# tarvex_write_pkg_config(<name> <target> <description> [REQUIRES <pc names...>]
#                         [EXCLUDE <targets...>])
# Writes <name>.pc for <target> into the build tree and installs it to
# lib/pkgconfig. The prefix is the .pc file's own location, two folders up,
# so an install moved or made with `cmake --install --prefix` stays right;
# a shared library's Libs carry that libdir as the run-time search path.
# EXCLUDE names the targets that the REQUIRES packages give.
function(tarvex_write_pkg_config name target description)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "REQUIRES;EXCLUDE")
  set(seen)
  set(libs)
  set(link_flags)
  set(include_flags)
  set(excluded ${ARG_EXCLUDE})
  _tarvex_pc_visit(${target})
  foreach(var libs link_flags include_flags)
    list(REMOVE_DUPLICATES ${var})
  endforeach()
  list(JOIN include_flags " " cflags)
  set(requires)
  foreach(package ${ARG_REQUIRES})
    list(APPEND requires "${package} = ${PROJECT_VERSION}")
  endforeach()
  list(JOIN requires ", " requires)
  set(text "# ${name}: written by Tarvex's CMake build from its targets.\n"
           "prefix=\${pcfiledir}/../..\n"
           "libdir=\${prefix}/lib\n\n"
           "Name: ${name}\n"
           "Description: ${description}\n"
           "Version: ${PROJECT_VERSION}\n")
  if(requires)
    list(APPEND text "Requires: ${requires}\n")
  endif()
  if(cflags)
    list(APPEND text "Cflags: ${cflags}\n")
  endif()
  # Shared libraries are found at run time too: a program (or shared object)
  # linked with these flags alone finds them where the install lies.
  get_target_property(type ${target} TYPE)
  set(lib_line "-L\${libdir}")
  if(type STREQUAL "SHARED_LIBRARY")
    list(APPEND lib_line "-Wl,-rpath,\${libdir}")
  endif()
  list(APPEND lib_line ${libs} ${link_flags})
  list(JOIN lib_line " " lib_line)
  list(APPEND text "Libs: ${lib_line}\n")
  list(JOIN text "" text)
  string(REPLACE " \n" "\n" text "${text}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc CONTENT "${text}" @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION lib/pkgconfig)
endfunction()
