# Included by ../CMakeLists.txt: the plugins project against the static install tree (in a
# static build, the install tree itself): the sentinel rule across copies of the library.
add_test(NAME consumer.plugins_static
  COMMAND "${CMAKE_CTEST_COMMAND}" --build-and-test
    "${CMAKE_CURRENT_SOURCE_DIR}/plugins" "${_consumer_bin}/plugins" ${_generator}
    --build-options ${_pass_on} "-DCMAKE_PREFIX_PATH=${_static_prefix}"
    --test-command "${CMAKE_CTEST_COMMAND}" --output-on-failure)
set_tests_properties(consumer.plugins_static PROPERTIES
  FIXTURES_REQUIRED ${_static_tree} TIMEOUT 600)
