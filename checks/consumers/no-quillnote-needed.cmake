# Fails if PROGRAM needs a Quillnote shared library at run time.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${PROGRAM}" RESOLVED_DEPENDENCIES_VAR _resolved
  UNRESOLVED_DEPENDENCIES_VAR _unresolved)
foreach(_library IN LISTS _resolved _unresolved)
  if(_library MATCHES "libquillnote")
    message(FATAL_ERROR "${PROGRAM} needs ${_library}")
  endif()
endforeach()
message(STATUS "${PROGRAM} needs no Quillnote library: ${_resolved}")
