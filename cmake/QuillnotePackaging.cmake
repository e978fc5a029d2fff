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

set(CPACK_PACKAGE_CONTACT "Quillnote developers <quillnote@example.invalid>")

# Every package has /usr/share/doc/<package>/copyright (machine-readable, the notice and the
# licence) and changelog.gz (these are native packages: one Debian changelog entry for this
# version that points to CHANGELOG.md, compressed without a time stamp, so that the package is
# reproducible).
set(_deb "${PROJECT_BINARY_DIR}/debian")
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" _licence_lines)
list(GET _licence_lines 0 _licence_title)
list(REMOVE_AT _licence_lines 0)
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quillnote
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 Quillnote developers
License: BSL-1.0
 ${_licence_title}
")
foreach(_line IN LISTS _licence_lines)
  if(_line STREQUAL "")
    string(APPEND _copyright " .\n")
  else()
    string(APPEND _copyright " ${_line}\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT "${_deb}/copyright" CONTENT "${_copyright}" @ONLY)
set(_changelog "quillnote (${PROJECT_VERSION}) unstable; urgency=medium\n
  * Quillnote ${PROJECT_VERSION}: what changed is in CHANGELOG.md of the source tree.\n")
# SOURCE_DATE_EPOCH, when set, fixes the date (CMake reads it, as Debian's tools do).
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(APPEND _changelog "\n -- ${CPACK_PACKAGE_CONTACT}  ${_date}\n")
file(CONFIGURE OUTPUT "${_deb}/changelog" CONTENT "${_changelog}" @ONLY)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/LICENSE")
execute_process(COMMAND gzip -9nc INPUT_FILE "${_deb}/changelog" OUTPUT_FILE "${_deb}/changelog.gz"
  RESULT_VARIABLE _gzip)
if(NOT _gzip EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${_deb}/changelog")
endif()
set(_packages runtime:${QUILLNOTE_DEB_RUNTIME_PACKAGE} development:${QUILLNOTE_DEB_DEVELOPMENT_PACKAGE})
if(QUILLNOTE_BUILD_DOCS)
  list(APPEND _packages documentation:${QUILLNOTE_DEB_DOCUMENTATION_PACKAGE})
endif()
foreach(_package IN LISTS _packages)
  string(REPLACE ":" ";" _package "${_package}")
  list(GET _package 0 _component)
  list(GET _package 1 _name)
  install(FILES "${_deb}/copyright" "${_deb}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${_name}" COMPONENT ${_component})
endforeach()

# The runtime package's control files: the symbols files of abi/ (resolved and checked against
# the built libraries by scripts/check-symbols.sh, so a package cannot ship a stale list) and the
# ldconfig trigger. CPack writes postinst and postrm scripts that call ldconfig unless the
# control files name scripts of their own; the two names below are never made, so the package
# has no maintainer scripts at all (the package stage checks that, and the trigger).
# cpack runs this before it packs (so a plain build needs no dpkg-dev and checks no symbols).
file(GENERATE OUTPUT "${_deb}/symbols.cmake" CONTENT "execute_process(
  COMMAND \"${PROJECT_SOURCE_DIR}/scripts/check-symbols.sh\" \"${_deb}/control/symbols\"
          \"$<TARGET_FILE:quillnote>\" \"$<TARGET_FILE:quillnote_identifier>\"
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR \"the exported symbols differ from abi/ (above)\")
endif()
")
set(CPACK_PRE_BUILD_SCRIPTS "${_deb}/symbols.cmake")
file(CONFIGURE OUTPUT "${_deb}/control/triggers" CONTENT "activate-noawait ldconfig\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillnote)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillnote developers")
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
The message library (create, check, share, clone and compare messages) and
the identifier library it links (ordered, unguessable, fork-safe message
identifiers).")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${QUILLNOTE_DEB_RUNTIME_PACKAGE}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${QUILLNOTE_DEB_RUNTIME_DEPENDS}")
# The symbols file gives a package built against these libraries the oldest version that has
# every symbol it uses; the shlibs file (every symbol at this version) is for tools that read
# only that.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${_deb}/control/symbols" "${_deb}/control/triggers"
  "${_deb}/never-made/postinst" "${_deb}/never-made/postrm")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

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
