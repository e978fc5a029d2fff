# Every @code snippet of the public headers and of the reference's pages (docs/*.dox,
# docs/mainpage.md) compiled as C++11 and as C++17 with the project's warnings: a snippet that
# stops compiling fails the build. Snippets are fragments, so each goes into a function of its own,
# after the includes the snippets use, with the names they take as given (record, payload, found,
# request)
# as its parameters and the snippet in a block of its own, where it may declare them itself; "{ ... }" (code left out) becomes "{}". A #line directive points compiler
# errors at the snippet's own file and line. Unused variables are allowed: a snippet often names
# a value only to show it.
file(GLOB _quillnote_snippet_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/include/quillnote/*.h"
  "${PROJECT_SOURCE_DIR}/identifier/include/quillnote/*.h"
  "${PROJECT_SOURCE_DIR}/cloudevents/include/quillnote/*.h"
  "${PROJECT_SOURCE_DIR}/docs/*.dox"
  "${PROJECT_SOURCE_DIR}/docs/mainpage.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_quillnote_snippet_sources})

set(_snippet_prologue [=[
#include <quillnote/cloudevents.h>
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <iostream>
#include <map>
#include <string>
#include <unordered_set>

void @_function@(const CommonMessageProperties& record,
                 const boost::shared_ptr<ISerializable>& payload,
                 const boost::shared_ptr<Quillnote>& found,
                 const boost::shared_ptr<Quillnote>& request) {
  static_cast<void>(record);
  static_cast<void>(payload);
  static_cast<void>(found);
  static_cast<void>(request);
  {  // a snippet may declare those names itself
]=])

set(_snippet_files)
set(_snippet_count 0)
foreach(_source IN LISTS _quillnote_snippet_sources)
  file(READ "${_source}" _text)
  string(REPLACE "\\code" "@code" _text "${_text}")
  string(REPLACE "\\endcode" "@endcode" _text "${_text}")
  file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}" "${_source}")
  string(MAKE_C_IDENTIFIER "${_relative}" _id)
  set(_consumed 0)
  set(_in_file 0)
  while(TRUE)
    string(SUBSTRING "${_text}" ${_consumed} -1 _rest)
    string(FIND "${_rest}" "@code" _begin)
    if(_begin EQUAL -1)
      break()
    endif()
    string(FIND "${_rest}" "@endcode" _end)
    if(_end LESS _begin)
      message(FATAL_ERROR "${_relative}: @code without @endcode")
    endif()
    math(EXPR _length "${_end} - ${_begin} - 5")
    math(EXPR _after "${_begin} + 5")
    string(SUBSTRING "${_rest}" ${_after} ${_length} _snippet)
    # The line after @code, counted in the whole file.
    math(EXPR _upto "${_consumed} + ${_begin}")
    string(SUBSTRING "${_text}" 0 ${_upto} _before)
    string(REGEX MATCHALL "\n" _newlines "${_before}")
    list(LENGTH _newlines _line)
    math(EXPR _line "${_line} + 2")
    math(EXPR _consumed "${_consumed} + ${_end} + 8")

    # Without the rest of the @code line ({.cpp}, say) and the /// of each line. (A REGEX
    # REPLACE anchored with ^ would apply at every match, hence FIND.)
    string(FIND "${_snippet}" "\n" _newline)
    string(SUBSTRING "${_snippet}" ${_newline} -1 _snippet)
    string(REGEX REPLACE "\n[ \t]*/// ?" "\n" _snippet "${_snippet}")
    string(REGEX REPLACE "\n[ \t]*$" "\n" _snippet "${_snippet}")  # the @endcode line
    string(SUBSTRING "${_snippet}" 1 -1 _snippet)
    string(REPLACE "{ ... }" "{}" _snippet "${_snippet}")

    math(EXPR _in_file "${_in_file} + 1")
    math(EXPR _snippet_count "${_snippet_count} + 1")
    set(_function "snippet_${_id}_${_in_file}")
    string(CONFIGURE "${_snippet_prologue}" _code @ONLY)
    set(_file "${CMAKE_CURRENT_BINARY_DIR}/snippets/${_function}.cpp")
    file(CONFIGURE OUTPUT "${_file}"
      CONTENT "// Snippet ${_in_file} of ${_relative}, as a fragment of a function.\n${_code}#line ${_line} \"${_source}\"\n${_snippet}  }\n}\n"
      @ONLY)
    list(APPEND _snippet_files "${_file}")
  endwhile()
endforeach()
if(_snippet_count EQUAL 0)
  message(FATAL_ERROR "no @code snippet found in the headers and docs: the extraction is broken")
endif()

foreach(_standard 11 17)
  add_library(quillnote_snippets_cxx${_standard} OBJECT ${_snippet_files})
  target_link_libraries(quillnote_snippets_cxx${_standard} PRIVATE Quillnote::quillnote
    Quillnote::cloudevents)
  set_target_properties(quillnote_snippets_cxx${_standard} PROPERTIES
    CXX_STANDARD ${_standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  quillnote_warnings(quillnote_snippets_cxx${_standard})
  target_compile_options(quillnote_snippets_cxx${_standard} PRIVATE
    -Wno-unused-variable -Wno-unused-but-set-variable)
endforeach()
