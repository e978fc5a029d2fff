# Builds the libraries of the source tree as static libraries (BUILD_SHARED_LIBS=OFF) and installs
# them into a fresh prefix, for the consumers of a static package. Run as:
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPREFIX=... -DGENERATOR=... "-DOPTIONS=a;b" -P static-tree.cmake
# OPTIONS are handed to the configure step (compiler, build type, flags).
file(REMOVE_RECURSE "${BUILD_DIR}" "${PREFIX}")
foreach(_step
    "-S;${SOURCE_DIR};-B;${BUILD_DIR};-G;${GENERATOR};-DBUILD_SHARED_LIBS=OFF;-DQUILLNOTE_BUILD_TESTS=OFF;-DQUILLNOTE_BUILD_EXAMPLES=OFF;-DQUILLNOTE_BUILD_BENCHMARKS=OFF;${OPTIONS}"
    "--build;${BUILD_DIR}"
    "--install;${BUILD_DIR};--prefix;${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" ${_step} OUTPUT_VARIABLE _output ERROR_VARIABLE _output
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "cmake ${_step} failed:\n${_output}")
  endif()
endforeach()
