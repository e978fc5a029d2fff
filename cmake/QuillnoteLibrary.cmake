# What both shared libraries have in common: built as C++17 while their headers stay usable from
# C++11, hidden visibility (the export macros name the interface), a SONAME of the major version,
# -Wl,--no-undefined and warnings as errors. Public headers live in <dir>/include.
function(quillnote_shared_library target)
  cmake_parse_arguments(ARG "" "EXPORT_NAME;OUTPUT_NAME" "" ${ARGN})
  target_compile_features(${target} PUBLIC cxx_std_11)
  quillnote_language(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${ARG_EXPORT_NAME})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  quillnote_no_undefined(${target})
  quillnote_coverage(${target})
  quillnote_warnings(${target})
endfunction()
