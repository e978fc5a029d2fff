/// @file
/// Checking a whole record with the reason: validate(), validateStrict() and the validators on a
/// receive buffer's bytes. The result and its wording are results.h's, included here.
///
/// @code
/// quillnote::ValidationResult check = quillnote::validate(record);
/// if (!check.ok()) std::clog << quillnote::describe(check) << '\n';
/// @endcode
///
/// Every function here may run on any thread at any time on a record no other thread changes.
/// The checks are pure: they read only the bytes they are given, allocate nothing and never
/// throw.
#ifndef QUILLNOTE_VALIDATION_H
#define QUILLNOTE_VALIDATION_H

#include <cstddef>
#if __cplusplus >= 201703L
#include <string_view>
#endif

#include <quillnote/export.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>

class Quillnote;

namespace quillnote {

/// Checks a whole record with the validators' rules: the message type (validateType), the
/// target topic (validateTopic, empty not allowed), the reply topic (validateTopic, empty
/// allowed) and the priority (validatePriority), in that order; the first failure decides.
///
/// Gives exactly the validators' codes. Valid texts are checked by the validators' fast byte
/// check alone; the offset is looked for only once a text has failed. Any bytes and lengths
/// are read within their texts.
QUILLNOTE_EXPORT ValidationResult validate(const CommonMessageProperties& record) noexcept;

/// validate() on the message's record, read in place: the same result as
/// validate(message.getProperties()) without the copy.
QUILLNOTE_EXPORT ValidationResult validate(const Quillnote& message) noexcept;

/// The stricter check for a record that crosses a boundary (a transport, a log, another
/// process): validate() first, then the rules below, in this order; the first failure decides.
///
/// 1. No byte 0x7F (delete) in the type, the target topic or the reply topic: InvalidCharacter
///    with its offset and the byte. Transports and terminals treat it as a control.
/// 2. The message identifier, then the session identifier, then the related message's
///    identifier (when there is a related message) in canonical form, as validateIdentifier
///    takes it (EmptyValue, ValueTooLong with the length, InvalidCharacter where the text
///    departs from the form, with that byte or 0 at its end), and neither the null identifier
///    text nor the nil identifier 00000000-0000-0000-0000-000000000000 nor the max identifier
///    ffffffff-ffff-ffff-ffff-ffffffffffff: NullIdentifier, offset 0. The null identifier stands
///    for "no message", so a record that carries it as a real one's would be taken for the null
///    message on the other side; the nil and the max identifier are reserved values that no
///    generator makes, so a record carrying one was not made by one. validateIdentifier keeps
///    accepting both: they are canonical text, and a receiver may meet them as keys or markers
///    of its own; only a record that crosses a boundary must name a message.
/// 3. The user: at most 255 bytes (ValueTooLong with the length), valid UTF-8 (InvalidUtf8 at
///    the first byte of the first bad sequence: a stray or missing continuation byte, an
///    overlong form, a surrogate, a number above U+10FFFF), and no control character
///    (InvalidCharacter): neither C0 (0x00 to 0x1F), nor 0x7F, nor C1 (U+0080 to U+009F). An
///    empty user passes; spaces and other characters do.
///
/// validate() itself keeps the system's rules: they accept 0x7F in types and topics, take any
/// identifier text and do not look at the user, and every component of the system judges a
/// record by them, so they cannot be tightened without refusing records the system accepts.
/// This check is for the edge of a process, where those texts meet header parsers, terminals
/// and logs. Pure: reads only the record's texts, allocates nothing.
QUILLNOTE_EXPORT ValidationResult validateStrict(const CommonMessageProperties& record) noexcept;

/// validateStrict() on the message's record, read in place (no copy, no reference count
/// changed).
QUILLNOTE_EXPORT ValidationResult validateStrict(const Quillnote& message) noexcept;

/// validateType's rules on the `size` bytes at `data`, for a text in a receive buffer; the
/// same answer as CommonMessageProperties::validateType on a std::string of those bytes.
///
/// A null `data` with `size` 0 is the empty text; a null `data` with any other size is the
/// caller's error and is not detected. Reads only [data, data + size).
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateType(const char* data,
                                                                 std::size_t size) noexcept;

/// validateTopic's rules on the `size` bytes at `data`; the same answer as
/// CommonMessageProperties::validateTopic on a std::string of those bytes. Pointer and size as
/// for validateType above.
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateTopic(const char* data,
                                                                  std::size_t size,
                                                                  bool allowEmpty) noexcept;

#if __cplusplus >= 201703L
/// validateType on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateType(std::string_view type) noexcept {
  return validateType(type.data(), type.size());
}

/// validateTopic on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateTopic(std::string_view topic,
                                                        bool allowEmpty) noexcept {
  return validateTopic(topic.data(), topic.size(), allowEmpty);
}
#endif

/// The identifier check for text that arrived from elsewhere: NoError for canonical text of
/// any version (36 bytes, lowercase hexadecimal, hyphens at 8, 13, 18 and 23; the all-zero
/// identifier included) and for the null identifier text "00000000-00000-00000-0000";
/// EmptyValue for an empty text, ValueTooLong for more than 36 bytes, InvalidCharacter for
/// anything else (uppercase hexadecimal included: identifiers compare as text, so "A" and "a"
/// would make two identifiers of one).
///
/// validate() does not apply it to a record's identifiers, and UUId keeps any text: the system
/// lets any text be an identifier, so a record with another form stays valid; this check is for
/// a receiver that wants to refuse garbage before it keeps it. Pointer and size as for
/// validateType; reads only [data, data + size).
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateIdentifier(const char* data,
                                                                       std::size_t size) noexcept;

#if __cplusplus >= 201703L
/// validateIdentifier on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateIdentifier(std::string_view text) noexcept {
  return validateIdentifier(text.data(), text.size());
}
#endif

}  // namespace quillnote

#endif  // QUILLNOTE_VALIDATION_H
