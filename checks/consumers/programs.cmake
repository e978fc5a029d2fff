# The consumer programs and their tests, shared by the CMake consumer projects: they differ only
# in how they obtain Quillnote::quillnote. Built as C++11, the oldest standard the headers promise.
enable_testing()

add_executable(consumer "${CMAKE_CURRENT_LIST_DIR}/consumer.cpp")
add_executable(message_only "${CMAKE_CURRENT_LIST_DIR}/message_only.cpp")
add_executable(cloudevents_consumer "${CMAKE_CURRENT_LIST_DIR}/cloudevents_consumer.cpp")
target_link_libraries(cloudevents_consumer PRIVATE Quillnote::cloudevents)
# As distributions that link --as-needed by default do.
target_link_options(message_only PRIVATE "LINKER:--as-needed")
foreach(_program consumer message_only cloudevents_consumer)
  target_link_libraries(${_program} PRIVATE Quillnote::quillnote)
  set_target_properties(${_program} PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  # Users with strict flags must be able to include the installed headers.
  target_compile_options(${_program} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  add_test(NAME ${_program} COMMAND ${_program})
endforeach()

# The project installs its programs and nothing else.
include(GNUInstallDirs)
install(TARGETS consumer message_only cloudevents_consumer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_test(NAME install_set
  COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-set
          "-DEXPECTED=${CMAKE_INSTALL_BINDIR}/consumer;${CMAKE_INSTALL_BINDIR}/message_only;${CMAKE_INSTALL_BINDIR}/cloudevents_consumer"
          -P "${CMAKE_CURRENT_LIST_DIR}/install-set.cmake")

# With QUILLNOTE_EXPECT_STATIC, linked statically: the programs need no Quillnote library at run
# time.
if(QUILLNOTE_EXPECT_STATIC)
  foreach(_program consumer message_only cloudevents_consumer)
    add_test(NAME ${_program}_is_static
      COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${_program}>
              -P "${CMAKE_CURRENT_LIST_DIR}/no-quillnote-needed.cmake")
  endforeach()
endif()
