/// @file
/// Defines the {fmt} formatters of Quillnote's values, for programs that log with {fmt} or
/// spdlog: identifiers, records, messages (null messages included) and validation results.
///
/// ```
/// #include <quillnote/fmt.h>
/// spdlog::info("received {}", *message);  // the line operator<< writes
/// ```
///
/// With `{}` each formatter writes exactly what the value's operator<< writes (an ErrorCode: its
/// name, as quillnote::errorCodeName gives it); a string's format options apply to that text
/// (`{:>40}` pads it).
/// Header-only: the libraries themselves do not use {fmt} and the umbrella header does not
/// include this one; a program that includes it links {fmt} itself (fmt::fmt, or spdlog's copy
/// of it). Needs {fmt} 9 or newer, whose ostream_formatter writes through operator<< into its
/// own buffer. Threads and failure: as operator<< and {fmt}'s own output (std::bad_alloc when
/// the buffer cannot grow); the value is only read.
#ifndef QUILLNOTE_FMT_H
#define QUILLNOTE_FMT_H

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <type_traits>

#include <quillnote/helpers.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

#if FMT_VERSION < 90000
#error "<quillnote/fmt.h> needs {fmt} 9 or newer"
#endif

namespace fmt {

/// An identifier: its text, as operator<< writes it.
template <>
struct formatter<UUId> : ostream_formatter {};

/// A record: the one line operator<< writes.
template <>
struct formatter<CommonMessageProperties> : ostream_formatter {};

/// A message, and every class derived from Quillnote (NullMessage, say): the one line
/// operator<< writes.
template <class Message>
struct formatter<Message, char,
                 typename std::enable_if<std::is_base_of<Quillnote, Message>::value>::type>
    : ostream_formatter {};

/// A validation result: its enumerator's name ("NoError", "InvalidCharacter", ...), or
/// "UnknownErrorCode" for a number that is none of them.
template <>
struct formatter<CommonMessageProperties::ErrorCode> : formatter<string_view> {
  /// Writes the name through the string formatter.
  template <class Context>
  auto format(CommonMessageProperties::ErrorCode code, Context& context) const
      -> decltype(context.out()) {
    return formatter<string_view>::format(string_view(quillnote::errorCodeName(code)), context);
  }
};

}  // namespace fmt

#endif  // QUILLNOTE_FMT_H
