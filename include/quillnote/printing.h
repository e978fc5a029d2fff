/// @file
/// Printing records and messages for logs: one line each, every field by name, every byte that
/// could break or forge a line escaped.
///
/// @code
/// std::clog << record << '\n';    // CommonMessageProperties{messageId="...", ...}
/// std::clog << *found << '\n';   // Quillnote{messageId="...", ..., payload=present}
/// @endcode
///
/// A stream may be set to the readable form, where UTF-8 text is shown as it is:
///
/// @code
/// std::clog << quillnote::readable << record << '\n';  // userId="Zoë", still one line
/// std::clog << quillnote::escaped;                      // back to the default
/// @endcode
///
/// The printers only read: they change no reference count, allocate nothing and raise nothing
/// of their own, failing only as the stream's own output fails. They may run on any thread on
/// objects no other thread changes. (Once readable has been used in the process, a stream that
/// never held the form may make room for it on its first line, which the standard library may
/// allocate for: see readable.)
#ifndef QUILLNOTE_PRINTING_H
#define QUILLNOTE_PRINTING_H

#include <iosfwd>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>

namespace quillnote {

/// Sets `out` to the readable form for every record and message printed to it after, until
/// escaped: a text's well-formed UTF-8 goes out as it is where Unicode's own properties say a
/// person sees the character, and stays escaped as in the default form, byte by byte
/// (`\xc2\x85`), everywhere else. A character is shown only if its General_Category is a letter,
/// mark, number, punctuation or symbol (or it is U+0020) and it is neither
/// Default_Ignorable_Code_Point nor Bidi_Control; so controls, format characters (direction marks
/// and overrides, U+061C, the soft hyphen, tag characters), separators other than U+0020 (U+00A0,
/// U+2028, U+2029), invisible fillers (U+115F, U+3164), variation selectors, private use and
/// unassigned code points are escaped. The table follows the Unicode Character Database 15.0.
/// Every byte of a sequence that is not well-formed UTF-8 (overlong, a surrogate, above
/// U+10FFFF, cut short) is escaped too. A line stays one line, and a quoted text cannot end
/// early.
///
/// A manipulator: `out << quillnote::readable`. The form is kept in one of the stream's words
/// (std::ios_base::iword, taken from the standard library on the first use in the process),
/// which copyfmt copies; failing as iword fails (badbit). Identifiers printed on their own
/// (UUId's operator<<) are not affected.
QUILLNOTE_EXPORT std::ostream& readable(std::ostream& out);

/// Sets `out` back to the default form, where every byte outside 0x20 to 0x7E is escaped.
/// A manipulator: `out << quillnote::escaped`. On a stream never set it changes nothing.
QUILLNOTE_EXPORT std::ostream& escaped(std::ostream& out);

}  // namespace quillnote

/// Writes the record on one line: `CommonMessageProperties{messageId="...", messageType="...",
/// priority=1, replyTopic="...", targetTopic="...", relatedToMessage="..." or none,
/// sessionId="...", userId="...", deliveryMode=0}`.
///
/// Texts and identifiers are quoted; the related message is shown by its identifier. Every
/// byte outside 0x20 to 0x7E is escaped (`\n`, `\r`, `\t`, otherwise `\xhh` in lowercase hex),
/// and so are `"` and `\` (as `\"` and `\\`), so no text can end the line or a quoted field
/// early; on a stream set to quillnote::readable, UTF-8 text is shown as readable says. Numbers are
/// written in decimal whatever the stream's flags. The stream's width is not applied to the line
/// but is consumed (reset to 0) as by every standard inserter, so `out << std::setw(12) << record
/// << "|"` pads nothing. Declared at global scope beside the class, so argument-dependent lookup
/// finds it. Fails only as the stream's own output does.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record);

/// Writes the message on one line as the record is written, headed `Quillnote{`, with
/// `payload=present` or `payload=absent` before the closing brace; the payload itself is never
/// called. The width is consumed, not applied, and it fails, as above.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const Quillnote& message);

#endif  // QUILLNOTE_PRINTING_H
