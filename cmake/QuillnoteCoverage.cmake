# Coverage (QUILLNOTE_COVERAGE, g++ only): every target is built with --coverage, so running the
# tests leaves .gcda files that gcovr reads (the build-and-test stage prints the report of the
# library code; docs/TESTING.md lists what it leaves uncovered and why).
option(QUILLNOTE_COVERAGE "Build with g++'s --coverage, for the gcovr report" OFF)
if(QUILLNOTE_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "QUILLNOTE_COVERAGE needs g++ (gcovr reads gcc's .gcda files)")
  endif()
  # The thread tests run library code on many threads at once: atomic counters, or counts are lost
  # and can even come out negative.
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage)
endif()
