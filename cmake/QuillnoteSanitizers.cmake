# Sanitizer builds take their flags from the preset (CMAKE_CXX_FLAGS and the linker flags), so
# GoogleTest is instrumented the same way. With clang++ the sanitizer runtime is linked as a shared
# library (-shared-libsan): the static one goes into executables only, which would leave the
# shared libraries with undefined __asan_*/__tsan_* symbols that -Wl,--no-undefined rejects. The
# shared runtime lives in clang's own directory, which the loader does not search, so the build
# tree's binaries get it as an RPATH.
string(FIND "${CMAKE_CXX_FLAGS}" "-shared-libsan" _quillnote_shared_libsan)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT _quillnote_shared_libsan EQUAL -1)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-runtime-dir
    OUTPUT_VARIABLE QUILLNOTE_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND CMAKE_BUILD_RPATH "${QUILLNOTE_SANITIZER_RUNTIME_DIR}")
endif()

# Shared libraries link with -Wl,--no-undefined, so a missing dependency shows at link time. The
# one exception is clang++ with TSan: clang 14's shared TSan runtime crashes before main (its
# __cxa_atexit interceptor runs before the runtime is set up), so that build uses the static
# runtime, which clang links into executables only, and the libraries' __tsan_* references can
# only be resolved when an executable loads them. Every other build keeps the check.
set(QUILLNOTE_LINK_NO_UNDEFINED ON)
string(FIND "${CMAKE_CXX_FLAGS}" "-fsanitize=thread" _quillnote_tsan_flag)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT _quillnote_tsan_flag EQUAL -1
   AND _quillnote_shared_libsan EQUAL -1)
  set(QUILLNOTE_LINK_NO_UNDEFINED OFF)
endif()

# Links target with -Wl,--no-undefined where the build allows it (see above).
function(quillnote_no_undefined target)
  if(QUILLNOTE_LINK_NO_UNDEFINED)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
