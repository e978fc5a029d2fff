# Sanitizer builds: QUILLNOTE_SANITIZE names the sanitizers (a list such as `address;undefined`
# or `address,undefined`, or `thread`; empty for none). This file alone turns that into flags,
# for every target of the build, GoogleTest's included, and tells the rest of the build what is on
# through QUILLNOTE_SANITIZER_ADDRESS, _UNDEFINED and _THREAD (ON or OFF), and the flags through
# QUILLNOTE_SANITIZER_FLAGS (a list, for handing on to projects built outside this one).
set(QUILLNOTE_SANITIZE "" CACHE STRING
  "Sanitizers to build with: a list of address, undefined, thread (empty: none)")
string(REPLACE "," ";" _quillnote_sanitizers "${QUILLNOTE_SANITIZE}")
set(QUILLNOTE_SANITIZER_FLAGS "")
foreach(_kind address undefined thread)
  string(TOUPPER "${_kind}" _upper)
  set(QUILLNOTE_SANITIZER_${_upper} OFF)
endforeach()
foreach(_kind IN LISTS _quillnote_sanitizers)
  if(NOT _kind MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "QUILLNOTE_SANITIZE: unknown sanitizer '${_kind}' (address, undefined, thread)")
  endif()
  string(TOUPPER "${_kind}" _upper)
  set(QUILLNOTE_SANITIZER_${_upper} ON)
endforeach()
if(QUILLNOTE_SANITIZER_THREAD AND QUILLNOTE_SANITIZER_ADDRESS)
  message(FATAL_ERROR "QUILLNOTE_SANITIZE: thread and address cannot be combined")
endif()

if(_quillnote_sanitizers)
  list(JOIN _quillnote_sanitizers "," _joined)
  list(APPEND QUILLNOTE_SANITIZER_FLAGS "-fsanitize=${_joined}" -fno-omit-frame-pointer)
  if(QUILLNOTE_SANITIZER_ADDRESS OR QUILLNOTE_SANITIZER_UNDEFINED)
    # Any finding aborts the test that made it, instead of printing and carrying on.
    list(APPEND QUILLNOTE_SANITIZER_FLAGS -fno-sanitize-recover=all)
  endif()
  # With clang++ the static sanitizer runtime goes into executables only, which would leave the
  # shared libraries with undefined __asan_*/__ubsan_* symbols that -Wl,--no-undefined rejects,
  # so clang links the shared runtime (-shared-libsan). It lives in clang's own directory, which
  # the loader does not search: the build tree's binaries get it as an RPATH. The exception is
  # TSan: clang 14's shared TSan runtime crashes before main (its __cxa_atexit interceptor runs
  # before the runtime is set up), so that build keeps the static runtime.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT QUILLNOTE_SANITIZER_THREAD)
    list(APPEND QUILLNOTE_SANITIZER_FLAGS -shared-libsan)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-runtime-dir
      OUTPUT_VARIABLE QUILLNOTE_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_BUILD_RPATH "${QUILLNOTE_SANITIZER_RUNTIME_DIR}")
  endif()
  add_compile_options(${QUILLNOTE_SANITIZER_FLAGS})
  add_link_options(${QUILLNOTE_SANITIZER_FLAGS})
endif()

# Shared libraries link with -Wl,--no-undefined, so a missing dependency shows at link time. The
# one exception is clang++ with TSan and its static runtime (above): the libraries' __tsan_*
# references can only be resolved when an executable loads them. Every other build keeps the
# check.
set(QUILLNOTE_LINK_NO_UNDEFINED ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QUILLNOTE_SANITIZER_THREAD)
  set(QUILLNOTE_LINK_NO_UNDEFINED OFF)
endif()

# Links target with -Wl,--no-undefined where the build allows it (see above).
function(quillnote_no_undefined target)
  if(QUILLNOTE_LINK_NO_UNDEFINED)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
