# Coverage (QUILLNOTE_COVERAGE, g++ only): the libraries and the test programs are built with
# --coverage, so running the tests leaves .gcda files that gcovr reads (the build-and-test stage
# prints the report of the library code; docs/TESTING.md lists what it leaves uncovered and why).
# The test programs are instrumented for the public headers' inline code they run; GoogleTest,
# the benchmarks and the header checks are not, which keeps the build about as fast as without.
option(QUILLNOTE_COVERAGE "Build the libraries and tests with g++'s --coverage, for gcovr" OFF)
if(QUILLNOTE_COVERAGE AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "QUILLNOTE_COVERAGE needs g++ (gcovr reads gcc's .gcda files)")
endif()

# Instruments target when QUILLNOTE_COVERAGE is on.
function(quillnote_coverage target)
  if(QUILLNOTE_COVERAGE)
    # The thread tests run library code on many threads at once: atomic counters, or counts are
    # lost and can even come out negative.
    target_compile_options(${target} PRIVATE --coverage -fprofile-update=atomic)
    target_link_options(${target} PRIVATE --coverage)
  endif()
endfunction()
