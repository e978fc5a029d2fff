# libsodium as the imported target Quillnote::sodium, for the identifier library's build and, when
# the libraries are static, for the users of the installed package (QuillnoteConfig.cmake includes
# this file). It looks for the header and the library itself rather than through pkg_check_modules,
# which would leave some forty SODIUM_* entries in a parent project's cache; the only entries are
# QUILLNOTE_SODIUM_INCLUDE_DIR and QUILLNOTE_SODIUM_LIBRARY, which also let a user point at another
# libsodium. Sets QUILLNOTE_SODIUM_FOUND.
if(TARGET Quillnote::sodium)
  set(QUILLNOTE_SODIUM_FOUND TRUE)
  return()
endif()
find_path(QUILLNOTE_SODIUM_INCLUDE_DIR sodium.h DOC "Directory of libsodium's sodium.h")
find_library(QUILLNOTE_SODIUM_LIBRARY NAMES sodium libsodium DOC "The libsodium library")
mark_as_advanced(QUILLNOTE_SODIUM_INCLUDE_DIR QUILLNOTE_SODIUM_LIBRARY)
if(QUILLNOTE_SODIUM_INCLUDE_DIR AND QUILLNOTE_SODIUM_LIBRARY)
  set(QUILLNOTE_SODIUM_FOUND TRUE)
  add_library(Quillnote::sodium UNKNOWN IMPORTED)
  set_target_properties(Quillnote::sodium PROPERTIES
    IMPORTED_LOCATION "${QUILLNOTE_SODIUM_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QUILLNOTE_SODIUM_INCLUDE_DIR}")
else()
  set(QUILLNOTE_SODIUM_FOUND FALSE)
endif()
