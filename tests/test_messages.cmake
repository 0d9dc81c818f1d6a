# The message classes the runtime's tests run on, as the library
# tarvex_test_messages: every tests/tarvex/*.tvx schema, generated at build
# time like the dataset schemas, and the tests/tarvex/table_parse/*.tvx ones
# generated with --cpp_table_parse_from=1. Included by tests/CMakeLists.txt
# and, in the fuzz build (which has no test suites), by tests/fuzz, whose
# differential target runs over every type of these. TARVEX_TEST_SCHEMAS
# lists all of them, relative to the repository root.
file(GLOB tarvex_test_schemas CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/tests/tarvex/*.tvx)
file(GLOB tarvex_table_parse_test_schemas CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/tests/tarvex/table_parse/*.tvx)
set(TARVEX_TEST_SCHEMAS ${tarvex_test_schemas} ${tarvex_table_parse_test_schemas})
if(tarvex_test_schemas)
  tvxgen_cpp_sources(TARVEX_TEST_MESSAGE_SOURCES ${tarvex_test_schemas})
  # Every type of these that the parse table can describe parses through it.
  tvxgen_cpp_sources(TARVEX_TABLE_PARSE_TEST_MESSAGE_SOURCES TABLE_PARSE_FROM 1
    ${tarvex_table_parse_test_schemas})
  add_library(tarvex_test_messages STATIC
    ${TARVEX_TEST_MESSAGE_SOURCES} ${TARVEX_TABLE_PARSE_TEST_MESSAGE_SOURCES})
  target_include_directories(tarvex_test_messages PUBLIC ${TVXGEN_CPP_DIR})
  target_link_libraries(tarvex_test_messages PUBLIC tarvex)
  tarvex_reuse_runtime_pch(tarvex_test_messages)
endif()
