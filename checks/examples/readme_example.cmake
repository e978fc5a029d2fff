# The README's example is the program examples/readme_example.cpp and prints what the README says
# it prints. Run by CTest:
#   cmake -DREADME=README.md -DSOURCE=examples/readme_example.cpp -DEXAMPLE=<binary> -P this-file
# The program must be the README's code block after "## Usage" (compared without whitespace, so
# line breaks may differ; the source's leading comment line is not part of it), and its output
# the block after "prints (", with every identifier masked on both sides.
foreach(_var README SOURCE EXAMPLE)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "readme_example.cmake: set ${_var}")
  endif()
endforeach()

file(READ "${README}" _readme)
# Returns in out the first fenced block of the README after the first line starting with marker.
function(_block_after marker out)
  string(FIND "${_readme}" "\n${marker}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "README: no line starting with '${marker}'")
  endif()
  string(SUBSTRING "${_readme}" ${_at} -1 _rest)
  if(NOT _rest MATCHES "\n```[a-z]*\n(.*)")
    message(FATAL_ERROR "README: no code block after '${marker}'")
  endif()
  set(_rest "${CMAKE_MATCH_1}")
  string(FIND "${_rest}" "\n```" _end)
  string(SUBSTRING "${_rest}" 0 ${_end} _block)
  set(${out} "${_block}\n" PARENT_SCOPE)
endfunction()

_block_after("## Usage" _code)
file(READ "${SOURCE}" _source)
string(REGEX REPLACE "^//[^\n]*\n" "" _source "${_source}")
string(REGEX REPLACE "[ \t\r\n]+" "" _code_squeezed "${_code}")
string(REGEX REPLACE "[ \t\r\n]+" "" _source_squeezed "${_source}")
if(NOT _code_squeezed STREQUAL _source_squeezed)
  message(FATAL_ERROR "README's example code differs from ${SOURCE}")
endif()

_block_after("prints (" _expected)
execute_process(COMMAND "${EXAMPLE}" OUTPUT_VARIABLE _output RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${EXAMPLE} exited with ${_result}")
endif()
set(_hex "[0-9a-f]")
set(_uuid "${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}-${_hex}${_hex}${_hex}${_hex}-${_hex}${_hex}${_hex}${_hex}-${_hex}${_hex}${_hex}${_hex}-${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}")
string(REGEX REPLACE "${_uuid}" "<identifier>" _output "${_output}")
string(REGEX REPLACE "${_uuid}" "<identifier>" _expected "${_expected}")
if(NOT _output STREQUAL _expected)
  message(FATAL_ERROR "the example printed\n${_output}\nbut README.md says\n${_expected}")
endif()
message(STATUS "README example: code and output match")
