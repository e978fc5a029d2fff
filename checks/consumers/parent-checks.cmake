# For the consumer projects that build Quillnote inside themselves: what the parent had before it
# pulled Quillnote in must be what it has afterwards. quillnote_parent_snapshot() before,
# quillnote_parent_unchanged(ALLOW regex) after; ALLOW matches the cache entries the way of
# pulling in adds by itself (FetchContent's own, say). Quillnote may add QUILLNOTE_* options and
# the Quillnote_* entries that project() makes; nothing else.
set(_quillnote_parent_variables CMAKE_BUILD_TYPE CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_DEBUG
  CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO CMAKE_CXX_FLAGS_MINSIZEREL
  CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_CXX_STANDARD CMAKE_POSITION_INDEPENDENT_CODE
  CMAKE_SKIP_INSTALL_RULES)

macro(quillnote_parent_snapshot)
  foreach(_variable IN LISTS _quillnote_parent_variables)
    set(_quillnote_before_${_variable} "${${_variable}}")
    get_property(_quillnote_before_cache_${_variable} CACHE ${_variable} PROPERTY VALUE)
  endforeach()
  get_cmake_property(_quillnote_cache_before CACHE_VARIABLES)
endmacro()

function(quillnote_parent_unchanged)
  cmake_parse_arguments(ARG "" "ALLOW" "" ${ARGN})
  foreach(_variable IN LISTS _quillnote_parent_variables)
    get_property(_cached CACHE ${_variable} PROPERTY VALUE)
    if(NOT "${${_variable}}" STREQUAL "${_quillnote_before_${_variable}}"
       OR NOT "${_cached}" STREQUAL "${_quillnote_before_cache_${_variable}}")
      message(FATAL_ERROR "Quillnote changed the parent's ${_variable} from "
        "\"${_quillnote_before_${_variable}}\" to \"${${_variable}}\" (cache: \"${_cached}\")")
    endif()
  endforeach()
  get_cmake_property(_after CACHE_VARIABLES)
  set(_added)
  foreach(_entry IN LISTS _after)
    if(NOT _entry IN_LIST _quillnote_cache_before AND NOT _entry MATCHES "^(QUILLNOTE_|Quillnote_)"
       AND NOT (ARG_ALLOW AND _entry MATCHES "${ARG_ALLOW}"))
      list(APPEND _added ${_entry})
    endif()
  endforeach()
  if(_added)
    message(FATAL_ERROR "Quillnote added cache entries to the parent's cache: ${_added}")
  endif()
  # Warnings (and -Werror) are for Quillnote's own sources, and only at its own top level.
  foreach(_target quillnote quillnote_identifier)
    get_target_property(_options ${_target} COMPILE_OPTIONS)
    if("-Werror" IN_LIST _options)
      message(FATAL_ERROR "${_target} builds with -Werror inside a parent project")
    endif()
    get_target_property(_interface ${_target} INTERFACE_COMPILE_OPTIONS)
    if(_interface)
      message(FATAL_ERROR "${_target} imposes compile options on its users: ${_interface}")
    endif()
  endforeach()
  # Inside another project Quillnote brings its libraries only: no tests, examples, benchmarks,
  # reference or packaging of its own.
  foreach(_target quillnote_message_test quillnote_identifier_uuid_test quillnote_example quillnote_docs quillnote_benchmarks)
    if(TARGET ${_target})
      message(FATAL_ERROR "Quillnote defined ${_target} inside a consumer's build")
    endif()
  endforeach()
  if(EXISTS "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
    message(FATAL_ERROR "Quillnote set up packaging inside a consumer's build")
  endif()
endfunction()
