# Installs a Quillnote build into a fresh prefix, both components, as a user's `cmake --install`
# would. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install-tree.cmake
foreach(_var BUILD_DIR PREFIX)
  if(NOT ${_var})
    message(FATAL_ERROR "install-tree.cmake needs -D${_var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
foreach(_component runtime development)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component ${_component}
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "installing component ${_component} failed")
  endif()
endforeach()
