# The project's own targets build with -Wall -Wextra -Wpedantic; consumers' flags are left alone.
# Warnings are errors where Quillnote is developed (top level, CI), not inside a parent project,
# where a newer compiler's new warning must not break someone else's build.
option(QUILLNOTE_WERROR "Treat warnings in Quillnote's own targets as errors" ${QUILLNOTE_TOP_LEVEL})

function(quillnote_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUILLNOTE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
