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
/// (`{:>40}` pads it). Records and messages also take `r` as the last option, for the line a
/// stream set to quillnote::readable writes (`{:r}`, `{:>300r}`; a width given as an argument,
/// `{:{}r}`, is refused).
/// Header-only: the libraries themselves do not use {fmt} and the umbrella header does not
/// include this one; a program that includes it links {fmt} itself (fmt::fmt, or spdlog's copy
/// of it). Needs {fmt} 9 or newer, whose ostream_formatter writes through operator<< into its
/// own buffer. Threads and failure: as operator<< and {fmt}'s own output (std::bad_alloc when
/// the buffer cannot grow); the value is only read.
#ifndef QUILLNOTE_FMT_H
#define QUILLNOTE_FMT_H

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstddef>
#include <ostream>
#include <type_traits>

#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

#if FMT_VERSION < 90000
#error "<quillnote/fmt.h> needs {fmt} 9 or newer"
#endif

/// @cond
namespace quillnote {
namespace fmt_detail {

// A record or message to be written in the readable form.
template <class Value>
struct Readable {
  const Value& value;
};

template <class Value>
std::ostream& operator<<(std::ostream& out, const Readable<Value>& line) {
  return out << quillnote::readable << line.value;
}

// The formatter of records and messages: the string formatter's options, then an optional `r`
// for the readable form.
struct LineFormatter : fmt::ostream_formatter {
  template <class ParseContext>
  FMT_CONSTEXPR auto parse(ParseContext& context) -> decltype(context.begin()) {
    auto end = context.begin();
    while (end != context.end() && *end != '}') ++end;
    if (end == context.begin() || *(end - 1) != 'r') return fmt::ostream_formatter::parse(context);
    readable_ = true;
    const auto options = context.begin();
    const auto optionsEnd = end - 1;
    for (auto at = options; at != optionsEnd; ++at) {
      if (*at == '{') FMT_THROW(fmt::format_error("quillnote: give the width of {:r} as a number"));
    }
    if (options != optionsEnd) {
      fmt::basic_format_parse_context<char> rest(
          fmt::string_view(&*options, static_cast<std::size_t>(optionsEnd - options)));
      if (fmt::ostream_formatter::parse(rest) != rest.end())
        FMT_THROW(fmt::format_error("quillnote: unknown format options before r"));
    }
    return end;
  }

  template <class Value, class Context>
  auto format(const Value& value, Context& context) const -> decltype(context.out()) {
    if (!readable_) return fmt::ostream_formatter::format(value, context);
    return fmt::ostream_formatter::format(Readable<Value>{value}, context);
  }

 private:
  bool readable_ = false;
};

}  // namespace fmt_detail
}  // namespace quillnote
/// @endcond

namespace fmt {

/// An identifier: its text, as operator<< writes it.
template <>
struct formatter<UUId> : ostream_formatter {};

/// A record: the one line operator<< writes; with `r`, in the readable form.
template <>
struct formatter<CommonMessageProperties> : quillnote::fmt_detail::LineFormatter {};

/// A message, and every class derived from Quillnote (NullMessage, say): the one line
/// operator<< writes; with `r`, in the readable form.
template <class Message>
struct formatter<Message, char,
                 typename std::enable_if<std::is_base_of<Quillnote, Message>::value>::type>
    : quillnote::fmt_detail::LineFormatter {};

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
