# Makes a git repository of the source tree as it is now (committed or not, every file git does
# not ignore), for the FetchContent consumer: its GIT_TAG is the branch main.
# Run as: cmake -DSOURCE_DIR=... -DREPOSITORY=... -P source-repository.cmake
find_package(Git REQUIRED)
file(REMOVE_RECURSE "${REPOSITORY}")
execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard
  OUTPUT_VARIABLE _files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _files "${_files}")
foreach(_file IN LISTS _files)
  if(EXISTS "${SOURCE_DIR}/${_file}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${_file}")
    get_filename_component(_dir "${REPOSITORY}/${_file}" DIRECTORY)
    file(COPY "${SOURCE_DIR}/${_file}" DESTINATION "${_dir}")
  endif()
endforeach()
foreach(_step "init;-q;-b;main" "add;-A" "-c;user.name=consumer test;-c;user.email=test@example.invalid;commit;-q;-m;snapshot")
  execute_process(COMMAND "${GIT_EXECUTABLE}" ${_step} WORKING_DIRECTORY "${REPOSITORY}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
