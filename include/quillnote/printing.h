/// @file
/// Printing records and messages for logs: one line each, every field by name, every byte that
/// could break or forge a line escaped.
///
/// @code
/// std::clog << record << '\n';    // CommonMessageProperties{messageId="...", ...}
/// std::clog << *found << '\n';   // Quillnote{messageId="...", ..., payload=present}
/// @endcode
///
/// The printers only read: they change no reference count, allocate nothing and raise nothing
/// of their own, failing only as the stream's own output fails. They may run on any thread on
/// objects no other thread changes.
#ifndef QUILLNOTE_PRINTING_H
#define QUILLNOTE_PRINTING_H

#include <iosfwd>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>

/// Writes the record on one line: `CommonMessageProperties{messageId="...", messageType="...",
/// priority=1, replyTopic="...", targetTopic="...", relatedToMessage="..." or none,
/// sessionId="...", userId="...", deliveryMode=0}`.
///
/// Texts and identifiers are quoted; the related message is shown by its identifier. Every
/// byte outside 0x20 to 0x7E is escaped (`\n`, `\r`, `\t`, otherwise `\xhh` in lowercase hex),
/// and so are `"` and `\` (as `\"` and `\\`), so no text can end the line or a quoted field
/// early. Numbers are written in decimal whatever the stream's flags. The stream's width is not
/// applied to the line but is consumed (reset to 0) as by every standard inserter, so
/// `out << std::setw(12) << record << "|"` pads nothing. Declared at global scope beside the
/// class, so argument-dependent lookup finds it. Fails only as the stream's own output does.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record);

/// Writes the message on one line as the record is written, headed `Quillnote{`, with
/// `payload=present` or `payload=absent` before the closing brace; the payload itself is never
/// called. The width is consumed, not applied, and it fails, as above.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const Quillnote& message);

#endif  // QUILLNOTE_PRINTING_H
