# Install rules: both libraries, the public headers, the CMake package and one pkg-config file
# per library.
include(CMakePackageConfigHelpers)

set(QUILLNOTE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quillnote" CACHE STRING
    "Where the CMake package files are installed, relative to the prefix")

install(TARGETS quillnote_identifier quillnote
  EXPORT QuillnoteTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/quillnote" "${PROJECT_SOURCE_DIR}/identifier/include/quillnote"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")

install(EXPORT QuillnoteTargets
  NAMESPACE Quillnote::
  FILE QuillnoteTargets.cmake
  DESTINATION ${QUILLNOTE_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/QuillnoteConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QuillnoteConfig.cmake"
  INSTALL_DESTINATION ${QUILLNOTE_CMAKE_DIR})
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/QuillnoteConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuillnoteConfig.cmake" "${PROJECT_BINARY_DIR}/QuillnoteConfigVersion.cmake"
  DESTINATION ${QUILLNOTE_CMAKE_DIR} COMPONENT development)

# pkg-config files name paths relative to ${prefix}, so an unpacked tree can be relocated.
file(RELATIVE_PATH QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR "${QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR}")
foreach(_pc quillnote quillnote-identifier)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/${_pc}.pc.in" "${PROJECT_BINARY_DIR}/${_pc}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${_pc}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
