# GoogleTest: a sanitizer build compiles it from the sources Debian ships (package googletest)
# with the project's compiler and flags, so that it is instrumented too. Every other build links
# the prebuilt libraries (package libgtest-dev) and so does not compile it once more per build
# tree; either is the fallback where the other is missing.
if(TARGET GTest::gtest_main)
  return()
endif()
set(QUILLNOTE_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT QUILLNOTE_SANITIZE)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest_main AND EXISTS "${QUILLNOTE_GTEST_SOURCE_DIR}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${QUILLNOTE_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# One GoogleTest binary, registered test by test with CTest. Its tests carry the CTest labels of
# the units they test: LABELS, by default QUILLNOTE_TEST_UNIT, which tests/ sets (a unit's own
# tests get the library's label and the unit's from quillnote_unit). The mutation stage runs a
# mutant against its unit's labels only (tests/mutation/units.txt).
function(quillnote_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS ${QUILLNOTE_TEST_UNIT})
  endif()
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "quillnote_add_gtest(${name}): no LABELS and no QUILLNOTE_TEST_UNIT")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # One translation unit per binary: GoogleTest's and Boost's headers are most of a test file's
  # compile time, paid once per binary instead of once per file (every build tree of the suite,
  # and every mutant of a public header, compiles all of them).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  quillnote_program(${name})
  quillnote_coverage(${name})
  # GoogleTest's, Boost's and the standard headers, compiled once per binary: they are most of
  # a test file's compile time, which the mutation stage pays again for every mutant of a
  # public header. None of Quillnote's headers is in it.
  if(QUILLNOTE_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <boost/shared_ptr.hpp>
      <boost/make_shared.hpp> <string> <vector>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # The labels are set once the tests are known: gtest_discover_tests would pass a list of
  # labels on as separate arguments, and the tests would keep only the first.
  set(_labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${_labels_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels_file}")
endfunction()
