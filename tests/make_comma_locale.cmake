# Builds the de_DE.UTF-8 locale, whose decimal separator is ",", into
# LOCALE_DIR with localedef, from the locale sources of the `locales`
# package (which ./build.sh installs). Run as a test fixture: the number
# text test points LOCPATH at LOCALE_DIR, so it runs on every machine instead
# of depending on an installed locale. A locale built earlier is kept.
#
#   cmake -DLOCALE_DIR=<dir> -P make_comma_locale.cmake
if(NOT LOCALE_DIR)
  message(FATAL_ERROR "LOCALE_DIR is not set")
endif()
set(locale_name de_DE.UTF-8)
if(EXISTS "${LOCALE_DIR}/${locale_name}/LC_NUMERIC")
  return()
endif()

find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF)
  message(FATAL_ERROR "localedef not found: install the libc-bin and locales packages")
endif()
if(NOT EXISTS /usr/share/i18n/locales/de_DE)
  message(FATAL_ERROR
    "no locale source /usr/share/i18n/locales/de_DE: install the locales package")
endif()

# Built next to its final place and renamed, so that an interrupted run
# leaves no half-made locale behind.
set(partial "${LOCALE_DIR}/${locale_name}.partial")
file(REMOVE_RECURSE "${partial}")
file(MAKE_DIRECTORY "${LOCALE_DIR}")
execute_process(
  COMMAND "${LOCALEDEF}" -i de_DE -f UTF-8 "${partial}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
# localedef exits 1 for mere warnings; what counts is the numeric category.
if(NOT EXISTS "${partial}/LC_NUMERIC")
  message(FATAL_ERROR "localedef failed (${result}):\n${output}")
endif()
file(RENAME "${partial}" "${LOCALE_DIR}/${locale_name}")
message(STATUS "built ${locale_name} in ${LOCALE_DIR}")
