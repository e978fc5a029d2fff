# What every target of ours shares, libraries and programs alike: the language standard. And what
# programs add: warnings as errors, and, for those that check allocations, the counting allocator.

# Builds target as C++17 (the libraries' headers stay usable from C++11; checks/ proves it).
function(quillnote_language target)
  set_target_properties(${target} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
endfunction()

# A test, example, benchmark or fuzz program of this project.
function(quillnote_program target)
  quillnote_language(${target})
  quillnote_warnings(${target})
endfunction()

# Replaces the global operator new and delete of target's whole process with the counting ones of
# tests/allocation/counting_allocator.h (per-thread counts, failure injection). A sanitizer's
# runtime owns the allocator, so it is an error in sanitizer builds.
function(quillnote_count_allocations target)
  if(QUILLNOTE_SANITIZE)
    message(FATAL_ERROR "${target}: the counting allocator cannot replace a sanitizer's allocator")
  endif()
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/allocation/counting_allocator.cpp")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/allocation")
endfunction()
