# What both libraries have in common: built as C++17 while their headers stay usable from C++11,
# hidden visibility (the export macros name the interface), a SONAME of the major version,
# -Wl,--no-undefined and the project's warnings. Public headers live in <dir>/include.
#
# Shared unless the build asks for static libraries with BUILD_SHARED_LIBS=OFF (a parent
# project's setting counts too; none at all means shared).
if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
  set(QUILLNOTE_LIBRARY_TYPE STATIC)
else()
  set(QUILLNOTE_LIBRARY_TYPE SHARED)
endif()

# STATIC_DEFINE names the compile definition that empties the library's export macro; a static
# library carries it to everything that links it, so its users see plain declarations too.
# PRECOMPILE names the system headers to precompile when QUILLNOTE_PCH is on: nearly all of the
# time a source of the message library takes to compile at -O0 is spent reading them.
function(quillnote_library target)
  cmake_parse_arguments(ARG "" "EXPORT_NAME;OUTPUT_NAME;STATIC_DEFINE" "PRECOMPILE" ${ARGN})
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
  if(QUILLNOTE_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${target} PUBLIC ${ARG_STATIC_DEFINE})
    # Position-independent unless the parent says otherwise, so that a plugin (a shared object)
    # can link a static copy.
    if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
  else()
    # A library's calls to its own exported functions go straight to them, not through the PLT:
    # nobody may interpose them (docs/DESIGN.md, "Calls inside a library").
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(QUILLNOTE_PCH AND ARG_PRECOMPILE)
    target_precompile_headers(${target} PRIVATE ${ARG_PRECOMPILE})
  endif()
  quillnote_no_undefined(${target})
  quillnote_coverage(${target})
  quillnote_library_warnings(${target})
endfunction()
