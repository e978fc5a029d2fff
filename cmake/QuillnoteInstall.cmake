# Install rules: the three libraries, the public headers, the CMake package and one pkg-config
# file per library. Shared or static, whichever was built; the package files say which.
include(CMakePackageConfigHelpers)

set(QUILLNOTE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quillnote" CACHE STRING
    "Where the CMake package files are installed, relative to the prefix")

install(TARGETS quillnote_identifier quillnote quillnote_cloudevents
  EXPORT QuillnoteTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/quillnote" "${PROJECT_SOURCE_DIR}/identifier/include/quillnote"
  "${PROJECT_SOURCE_DIR}/cloudevents/include/quillnote"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")

install(EXPORT QuillnoteTargets
  NAMESPACE Quillnote::
  FILE QuillnoteTargets.cmake
  DESTINATION ${QUILLNOTE_CMAKE_DIR}
  COMPONENT development)

if(QUILLNOTE_LIBRARY_TYPE STREQUAL "STATIC")
  set(QUILLNOTE_PACKAGE_STATIC TRUE)
else()
  set(QUILLNOTE_PACKAGE_STATIC FALSE)
endif()
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/QuillnoteConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QuillnoteConfig.cmake"
  INSTALL_DESTINATION ${QUILLNOTE_CMAKE_DIR})
# CMake's own version rule, so that trees of two major versions coexist on CMAKE_PREFIX_PATH in
# any order: a tree of another major version, or older than asked for, is passed over and the
# search goes on. The kind rule only adds reasons to pass a tree over.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/QuillnoteConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
configure_file("${PROJECT_SOURCE_DIR}/cmake/QuillnoteConfigKind.cmake.in"
  "${PROJECT_BINARY_DIR}/QuillnoteConfigKind.cmake" @ONLY)
file(READ "${PROJECT_BINARY_DIR}/QuillnoteConfigKind.cmake" _quillnote_kind_rule)
file(APPEND "${PROJECT_BINARY_DIR}/QuillnoteConfigVersion.cmake" "${_quillnote_kind_rule}")
set(_quillnote_package_files "${PROJECT_BINARY_DIR}/QuillnoteConfig.cmake"
  "${PROJECT_BINARY_DIR}/QuillnoteConfigVersion.cmake")
if(QUILLNOTE_PACKAGE_STATIC)
  list(APPEND _quillnote_package_files "${PROJECT_SOURCE_DIR}/cmake/QuillnoteSodium.cmake")
endif()
install(FILES ${_quillnote_package_files} DESTINATION ${QUILLNOTE_CMAKE_DIR} COMPONENT development)

# pkg-config files name paths relative to ${prefix}, so an unpacked tree can be relocated.
file(RELATIVE_PATH QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR "${QUILLNOTE_PC_PREFIX_FROM_PCFILEDIR}")
# The shared identifier library finds libsodium through its own DT_NEEDED entry, so only a static
# build names it (Libs.private, which `pkg-config --static` adds); the define that empties the
# export macros comes with a static build's Cflags.
if(QUILLNOTE_LIBRARY_TYPE STREQUAL "STATIC")
  set(QUILLNOTE_PC_IDENTIFIER_PRIVATE "Libs.private: -lsodium -pthread\n")
  set(QUILLNOTE_PC_IDENTIFIER_CFLAGS " -DQUILLNOTE_IDENTIFIER_STATIC")
  set(QUILLNOTE_PC_MESSAGE_CFLAGS " -DQUILLNOTE_STATIC")
  set(QUILLNOTE_PC_CLOUDEVENTS_CFLAGS " -DQUILLNOTE_CLOUDEVENTS_STATIC")
else()
  set(QUILLNOTE_PC_IDENTIFIER_PRIVATE "")
  set(QUILLNOTE_PC_IDENTIFIER_CFLAGS "")
  set(QUILLNOTE_PC_MESSAGE_CFLAGS "")
  set(QUILLNOTE_PC_CLOUDEVENTS_CFLAGS "")
endif()
foreach(_pc quillnote quillnote-identifier quillnote-cloudevents)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/${_pc}.pc.in" "${PROJECT_BINARY_DIR}/${_pc}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${_pc}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
