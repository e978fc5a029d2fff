# Two major versions installed side by side: beside the install tree PREFIX (version VERSION) a
# made-up 2.0 tree, whose version file is CMake's own, as ours is. With both trees on
# CMAKE_PREFIX_PATH in either order, a request for each major version must find that version.
# Run as: cmake -DPREFIX=... -DCMAKE_DIR=lib/cmake/Quillnote -DVERSION=... -DWORK=...
#               -DGENERATOR=... -DCXX=... -P two-majors.cmake
include(CMakePackageConfigHelpers)
string(REGEX MATCH "^[0-9]+" _major "${VERSION}")
set(_other "${WORK}/prefix-2")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${_other}/${CMAKE_DIR}/QuillnoteConfig.cmake" "# A stand-in for Quillnote 2.0.\n")
write_basic_package_version_file("${_other}/${CMAKE_DIR}/QuillnoteConfigVersion.cmake"
  VERSION 2.0.0 COMPATIBILITY SameMajorVersion)

set(_failures 0)
foreach(_order "${PREFIX};${_other}" "${_other};${PREFIX}")
  foreach(_want "${_major}.0|${VERSION}|${PREFIX}" "2.0|2.0.0|${_other}")
    string(REPLACE "|" ";" _want "${_want}")
    list(GET _want 0 _request)
    list(GET _want 1 _version)
    list(GET _want 2 _tree)
    math(EXPR _case "${_case} + 1")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/two-majors" -B "${WORK}/case-${_case}"
        -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${_order}"
        "-DQUILLNOTE_VERSION=${_request}"
      OUTPUT_VARIABLE _output ERROR_VARIABLE _output RESULT_VARIABLE _result)
    if(_result EQUAL 0 AND _output MATCHES "found Quillnote ${_version} in ${_tree}/")
      message(STATUS "prefix path ${_order}: find_package(Quillnote ${_request}) found ${_version}")
    else()
      message(STATUS "prefix path ${_order}: find_package(Quillnote ${_request}) did not find "
        "${_version} in ${_tree}:\n${_output}")
      math(EXPR _failures "${_failures} + 1")
    endif()
  endforeach()
endforeach()
if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} of 4 requests did not find their major version")
endif()
