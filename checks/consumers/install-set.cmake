# Installs a consumer project into a fresh prefix and fails unless exactly the expected files
# (its own programs) were installed: a parent's `cmake --install` installs nothing of Quillnote's
# unless asked to. Run as: cmake -DBUILD_DIR=... -DPREFIX=... "-DEXPECTED=a;b" -P install-set.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()
file(GLOB_RECURSE _installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT _installed)
list(SORT EXPECTED)
if(NOT "${_installed}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "the parent's install set is\n  ${_installed}\ninstead of\n  ${EXPECTED}")
endif()
