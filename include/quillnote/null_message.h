// This header defines `NullMessage`, the sentinel message of the system.
//
//   NullMessage none;
//   if (*found == none) ...  // every null message equals every other one
//
// A null message carries the identifier text "00000000-00000-00000-0000", an empty type,
// priority 2, target topic "event://message_null" and reply topic "target://message_null".
// Since messages compare by identifier, all null messages are equal to each other and unequal to
// every message with a generated identifier. Its session identifier is generated, different for
// each null message. Everything else is inherited; clone() of a null message gives a plain
// Quillnote with a generated identifier, which no longer equals a null message.
#ifndef QUILLNOTE_NULL_MESSAGE_H
#define QUILLNOTE_NULL_MESSAGE_H

#include <quillnote/export.h>
#include <quillnote/message.h>

// A message with fixed, recognisable contents. Adds no field and no virtual function, and may be
// destroyed through a pointer to Quillnote.
class QUILLNOTE_EXPORT NullMessage : public Quillnote {
 public:
  // Failure: std::bad_alloc, and no object is left behind. Threads: any number at once.
  NullMessage();
};

#endif  // QUILLNOTE_NULL_MESSAGE_H
