# The project's version is the runtime's: kTarvexRuntimeVersion of
# veltra/tarvex/version_check.h (major * 1000000 + minor * 1000 + patch),
# read here so that it is written once. Included by the top-level
# CMakeLists.txt before project(); sets TARVEX_VERSION ("3.17.3") and
# configures again when the header changes.
set(_tarvex_version_header ${CMAKE_CURRENT_LIST_DIR}/../veltra/tarvex/version_check.h)
file(STRINGS ${_tarvex_version_header} _tarvex_version_line
     REGEX "kTarvexRuntimeVersion = [0-9]+")
if(NOT _tarvex_version_line MATCHES "kTarvexRuntimeVersion = ([0-9]+)")
  message(FATAL_ERROR "no kTarvexRuntimeVersion in ${_tarvex_version_header}")
endif()
math(EXPR _tarvex_major "${CMAKE_MATCH_1} / 1000000")
math(EXPR _tarvex_minor "${CMAKE_MATCH_1} / 1000 % 1000")
math(EXPR _tarvex_patch "${CMAKE_MATCH_1} % 1000")
set(TARVEX_VERSION ${_tarvex_major}.${_tarvex_minor}.${_tarvex_patch})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_tarvex_version_header})
