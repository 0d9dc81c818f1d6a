# Brings the tools a tree borrows (TARVEX_GENERATOR_DIR) up to date in the
# tree that builds them, and copies those that changed into the borrowing
# tree: cmake -DTREE=<tools tree> -DDEST=<folder> -DTOOLS=<paths> -DBORROWER=<tree>
# -P borrow_tools.cmake. A copy keeps its time while its tool is unchanged,
# so that what it generated stays current.
if(NOT EXISTS ${TREE}/CMakeCache.txt)
  message(FATAL_ERROR "${BORROWER} takes tvxgen, tvxgen_bootstrap and datasetgen from "
                      "${TREE} (TARVEX_GENERATOR_DIR), which is no longer a configured build "
                      "tree: configure ${BORROWER} with -DTARVEX_GENERATOR_DIR= to build its "
                      "own, or configure ${TREE} again")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target tvxgen tvxgen_bootstrap datasetgen
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building tvxgen, tvxgen_bootstrap and datasetgen in ${TREE}, whose "
                      "tools ${BORROWER} borrows, failed (${status})")
endif()
file(MAKE_DIRECTORY ${DEST})
foreach(tool ${TOOLS})
  cmake_path(GET tool FILENAME name)
  file(COPY_FILE ${tool} ${DEST}/${name} ONLY_IF_DIFFERENT)
endforeach()
