# A unit of a library lists its own sources and tests in its folder's CMakeLists.txt
# (docs/ARCHITECTURE.md): quillnote_unit() adds the sources to the library's target, records them
# in the global property <TARGET>_SOURCES (the fuzz target's instrumented build compiles the
# message library's sources itself), and, with the tests, builds one GoogleTest binary of the
# unit's tests, labelled with the library's label and the unit's name (the folder's), so that
# `ctest -L fields` runs one unit, `ctest -L '^quillnote$'` the message library and
# `ctest -L quillnote-identifier` the identifier library.
#
#   quillnote_unit(LIBRARY <target> LABEL <library label> [SOURCES <file>...]
#                  [TESTS <file>...] [TEST_LIBRARIES <target>...])
#
# The test binary is <target>_<unit>_test; it names private headers from the library's src/,
# as the library does, and the test helpers of the library's tests/ folder.
function(quillnote_unit)
  cmake_parse_arguments(ARG "" "LIBRARY;LABEL" "SOURCES;TESTS;TEST_LIBRARIES" ${ARGN})
  get_filename_component(_unit "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  get_filename_component(_src "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  if(ARG_SOURCES)
    target_sources(${ARG_LIBRARY} PRIVATE ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY ${ARG_LIBRARY}_SOURCES ${ARG_SOURCES})
  endif()
  if(QUILLNOTE_BUILD_TESTS AND ARG_TESTS)
    set(_test ${ARG_LIBRARY}_${_unit}_test)
    if(NOT ARG_TEST_LIBRARIES)
      set(ARG_TEST_LIBRARIES ${ARG_LIBRARY})
    endif()
    quillnote_add_gtest(${_test} SOURCES ${ARG_TESTS} LIBRARIES ${ARG_TEST_LIBRARIES}
      LABELS ${ARG_LABEL} ${_unit})
    get_filename_component(_library_dir "${_src}" DIRECTORY)
    target_include_directories(${_test} PRIVATE "${_src}" "${_library_dir}/tests")
    set(QUILLNOTE_UNIT_TEST ${_test} PARENT_SCOPE)
  else()
    unset(QUILLNOTE_UNIT_TEST PARENT_SCOPE)
  endif()
endfunction()
