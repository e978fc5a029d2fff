/// @file
/// Defines `NullMessage`, the sentinel message of the system.
///
/// @code
/// NullMessage none;
/// if (*found == none) { ... }  // every null message equals every other one
/// @endcode
///
/// A null message carries the identifier text "00000000-00000-00000-0000", an empty type,
/// priority 2, target topic "event://message_null" and reply topic "target://message_null".
/// Since messages compare by identifier, all null messages are equal to each other and unequal to
/// every message with a generated identifier. Its session identifier is generated, different for
/// each null message. Everything else is inherited; clone() of a null message gives a plain
/// Quillnote with a generated identifier, which no longer equals a null message.
#ifndef QUILLNOTE_NULL_MESSAGE_H
#define QUILLNOTE_NULL_MESSAGE_H

#include <quillnote/export.h>
#include <quillnote/message.h>

/// A message with fixed, recognisable contents, standing for "no message".
///
/// Adds no field and no virtual function, and may be destroyed through a pointer to Quillnote.
/// Ownership, threads and failure are as for every Quillnote: it owns its record, has no
/// payload until setPayload gives it one, and is shared rather than copied.
class QUILLNOTE_EXPORT NullMessage : public Quillnote {
 public:
  /// Makes a null message with the fixed identifier and topics described above and a freshly
  /// generated session identifier.
  NullMessage();
};

#endif  // QUILLNOTE_NULL_MESSAGE_H
