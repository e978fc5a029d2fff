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

# The two libraries' own sources (not their tests): loading a library must run no code of ours
# and exiting must run no destructor of ours, so clang names, by file and line, each object with
# static or thread storage whose construction or destruction is not trivial. g++ has no such
# warning.
function(quillnote_library_warnings target)
  quillnote_warnings(${target})
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:Clang>:-Wglobal-constructors -Wexit-time-destructors>)
endfunction()
