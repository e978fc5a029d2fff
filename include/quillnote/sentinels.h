/// @file
/// The two sentinel messages beside ordinary ones: the null message ("no message", see
/// NullMessage) and the placeholder, which stands for a message known only by its identifier.
///
/// @code
/// CommonMessageProperties received = record;
/// received.setRelatedToMessage(quillnote::placeholder(found->getMessageId()));
/// if (quillnote::isNull(*request)) return;  // "no message"
/// @endcode
///
/// One rule tells both apart, and every copy of the library in a process agrees on it (the
/// shared library, and static copies linked into plugins): a sentinel is known by what it
/// holds, never by where it was made. The null message is the message whose identifier is the
/// null identifier text; a placeholder is a message whose class is the library's placeholder
/// class, compared by the class's name, which every copy of the library gives the same. Making
/// a placeholder keeps the code that made it loaded for the rest of the process, as generating
/// an identifier does, so a placeholder may outlive the plugin that made it. The tests of both
/// are pure reads: no allocation, no identifier generated, any thread.
#ifndef QUILLNOTE_SENTINELS_H
#define QUILLNOTE_SENTINELS_H

#include <boost/shared_ptr.hpp>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/uuid.h>

namespace quillnote {

/// A message that stands for another one known only by its identifier, such as the related
/// message of a record that arrived from elsewhere: link it with setRelatedToMessage.
///
/// It compares equal to the message it stands for (messages are equal by identifier), and the
/// printers show it like any related message, by its identifier. It holds `id` as its message
/// identifier and nothing else: a session identifier of empty text, every text empty, priority
/// 1, delivery mode DefaultDelivery, no related message and no payload. No identifier is
/// generated. isPlaceholder() tells it from every other message; clone() of it gives a plain
/// message with a generated identifier.
QUILLNOTE_EXPORT boost::shared_ptr<Quillnote> placeholder(const UUId& id);

/// True exactly for a message that placeholder() made, in this or any other copy of the
/// library in the process; false for every other message, null messages and clones of
/// placeholders included.
QUILLNOTE_EXPORT bool isPlaceholder(const Quillnote& message) noexcept;

/// True exactly when the message's identifier is the null identifier text
/// "00000000-00000-00000-0000": for every NullMessage, and for any message whose record was
/// given that identifier; false for a clone of a null message, which has a generated one.
/// Builds nothing and generates no identifier.
QUILLNOTE_EXPORT bool isNull(const Quillnote& message) noexcept;

}  // namespace quillnote

#endif  // QUILLNOTE_SENTINELS_H
