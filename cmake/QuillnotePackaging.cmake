# Debian packages through CPack, one per install component:
#   libquillnote1     (component runtime): the two shared libraries
#   libquillnote-dev  (component development): headers, namelinks, CMake package, pkg-config files
#   libquillnote-doc  (component documentation): the HTML API reference, when it is built
# Configure with the package preset (prefix /usr, so the libraries land in Debian's multiarch
# directory) and run `cpack --preset package`. Included only when Quillnote is the top-level
# project, so a parent project's packaging is left alone, and only for shared libraries, the one
# kind the packages ship.
set(QUILLNOTE_DEB_RUNTIME_PACKAGE "libquillnote${PROJECT_VERSION_MAJOR}")
set(QUILLNOTE_DEB_DEVELOPMENT_PACKAGE "libquillnote-dev")
set(QUILLNOTE_DEB_DOCUMENTATION_PACKAGE "libquillnote-doc")


# What the shared libraries need at run time. The package test compares this list with what
# dpkg-shlibdeps derives from the packaged libraries, so it cannot fall behind the code silently.
set(QUILLNOTE_DEB_RUNTIME_DEPENDS
  "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libsodium23 (>= 1.0.18), libstdc++6 (>= 12)")

# Debian wants the licence as /usr/share/doc/<package>/copyright in every package.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUILLNOTE_DEB_RUNTIME_PACKAGE}"
  RENAME copyright COMPONENT runtime)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUILLNOTE_DEB_DEVELOPMENT_PACKAGE}"
  RENAME copyright COMPONENT development)

if(QUILLNOTE_BUILD_DOCS)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUILLNOTE_DEB_DOCUMENTATION_PACKAGE}"
    RENAME copyright COMPONENT documentation)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillnote)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillnote developers")
set(CPACK_PACKAGE_CONTACT "Quillnote developers <quillnote@example.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(QUILLNOTE_BUILD_DOCS)
  list(APPEND CPACK_COMPONENTS_ALL documentation)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The first line of each description is that package's synopsis; an empty common summary keeps
# CPack from putting the project's description in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "message model of a topic-based messaging system (libraries)
The message library (create, check, share, clone and compare messages) and the
identifier library it links (ordered, unguessable, fork-safe message identifiers).")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${QUILLNOTE_DEB_RUNTIME_PACKAGE}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${QUILLNOTE_DEB_RUNTIME_DEPENDS}")
# A shlibs file, so packages built against these libraries get the right dependency; CPack then
# also registers the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "message model of a topic-based messaging system (development)
Headers, the CMake package (find_package(Quillnote)) and the pkg-config files
quillnote and quillnote-identifier. The headers use the Boost smart pointers.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "${QUILLNOTE_DEB_DEVELOPMENT_PACKAGE}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${QUILLNOTE_DEB_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), libboost-dev (>= 1.74)")

set(CPACK_DEBIAN_DOCUMENTATION_DESCRIPTION "message model of a topic-based messaging system (API reference)
The HTML reference of the message and identifier libraries, with search,
examples and a quick start, in /usr/share/doc/${QUILLNOTE_DEB_DOCUMENTATION_PACKAGE}/html.")
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME "${QUILLNOTE_DEB_DOCUMENTATION_PACKAGE}")
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE all)

include(CPack)
