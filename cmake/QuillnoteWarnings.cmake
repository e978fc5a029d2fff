# The project's own targets treat every warning as an error; consumers' flags are left alone.
function(quillnote_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()
